/*
 * Loads an OpenAPI document once and compares JSON values with schemas taken from it. The lookups
 * need a loaded document and give a copy of a schema, or null where they find none; Mismatches
 * reports that null as a finding, so a lookup's result can be passed straight on. Mismatches walks
 * schema and value together, calling itself for fields and elements and letting Resolve follow the
 * references met on the way.
 */
#include "tests/support/openapi_check.h"

#include <fstream>

namespace testsupport {
namespace {

using nlohmann::json;

// The JSON type names of `value`, as a schema's "type" names them.
bool HasType(const json& value, const std::string& type) {
  if (type == "object") return value.is_object();
  if (type == "array") return value.is_array();
  if (type == "string") return value.is_string();
  if (type == "boolean") return value.is_boolean();
  // A value parsed from 1.0 is a float and fails here, while "number" takes both 1 and 1.0.
  if (type == "integer") return value.is_number_integer();
  if (type == "number") return value.is_number();
  if (type == "null") return value.is_null();
  // An unknown type name matches nothing, so it surfaces as a mismatch.
  return false;
}

}  // namespace

OpenApiDocument::OpenApiDocument(const std::string& path) {
  std::ifstream in(path);
  // With exceptions off, a syntax error gives a discarded value; the next line makes it null, so
  // loaded() is false just as for an unreadable file.
  if (in) document_ = json::parse(in, nullptr, false);
  if (document_.is_discarded()) document_ = json();
}

// The result refers either to the argument itself or into document_, so the argument must outlive
// it. A reference to a name the document lacks makes at() throw.
const json& OpenApiDocument::Resolve(const json& schema) const {
  const json* at = &schema;
  while (at->is_object() && at->contains("$ref")) {
    // "#/components/schemas/Name"
    const json::json_pointer pointer(at->at("$ref").get<std::string>().substr(1));
    // Dropping the "#" turns "#/components/schemas/Error" into the pointer
    // "/components/schemas/Error". The loop goes on because the target may be a reference too.
    at = &document_.at(pointer);
  }
  return *at;
}

json OpenApiDocument::AnswerSchema(const std::string& path, const std::string& method,
                                   int status) const {
  if (!document_["paths"].contains(path) || !document_["paths"][path].contains(method)) {
    return nullptr;
  }
  const json& responses = document_["paths"][path][method]["responses"];
  // Answers are keyed by text, so 404 is looked up as "404"; a "default" answer is not considered.
  const std::string code = std::to_string(status);
  if (!responses.contains(code)) return nullptr;
  const json& response = Resolve(responses[code]);
  if (!response.contains("content") || !response["content"].contains("application/json")) {
    return nullptr;
  }
  return response["content"]["application/json"]["schema"];
}

json OpenApiDocument::Component(const std::string& name) const {
  return document_["components"]["schemas"].value(name, json());
}

json OpenApiDocument::EventSchema(const std::string& path, const std::string& event) const {
  if (!document_["paths"].contains(path)) return nullptr;
  return document_["paths"][path]["get"]["x-cardlink-events"].value(event, json());
}

std::vector<std::string> OpenApiDocument::Mismatches(const json& given, const json& value,
                                                     const std::string& where) const {
  std::vector<std::string> found;
  // A missing schema or a wrong type ends the check with that one line; later findings add up.
  if (given.is_null()) return {where + ": no schema"};
  const json& schema = Resolve(given);
  if (schema.contains("type")) {
    const json& types = schema["type"];
    bool matches = false;
    // A single name is wrapped in a list, so "string" and ["string","null"] take the same loop.
    for (const json& type : types.is_array() ? types : json::array({types})) {
      matches = matches || HasType(value, type.get<std::string>());
    }
    if (!matches) return {where + ": not of type " + types.dump() + ": " + value.dump()};
  }
  if (schema.contains("enum")) {
    bool listed = false;
    for (const json& allowed : schema["enum"]) listed = listed || allowed == value;
    if (!listed)
      found.push_back(where + ": " + value.dump() + " is none of " + schema["enum"].dump());
  }
  if (value.is_object()) {
    for (const json& name : schema.value("required", json::array())) {
      if (!value.contains(name.get<std::string>())) {
        found.push_back(where + ": lacks \"" + name.get<std::string>() + "\"");
      }
    }
    const json properties = schema.value("properties", json::object());
    // Without the keyword, unknown fields pass. With false, a field b that properties lacks gives
    // "$.b: not in the document"; with a schema, b is checked against it.
    const json extra = schema.value("additionalProperties", json(true));
    for (const auto& item : value.items()) {
      const std::string at = where + "." + item.key();
      if (properties.contains(item.key())) {
        for (std::string& line : Mismatches(properties[item.key()], item.value(), at)) {
          found.push_back(std::move(line));
        }
      } else if (extra.is_boolean()) {
        if (!extra.get<bool>()) found.push_back(at + ": not in the document");
      } else {
        for (std::string& line : Mismatches(extra, item.value(), at))
          found.push_back(std::move(line));
      }
    }
  }
  if (value.is_array() && schema.contains("items")) {
    for (size_t i = 0; i < value.size(); ++i) {
      for (std::string& line :
           Mismatches(schema["items"], value[i], where + "[" + std::to_string(i) + "]")) {
        found.push_back(std::move(line));
      }
    }
  }
  return found;
}

}  // namespace testsupport
