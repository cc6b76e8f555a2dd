// Checks a JSON answer against a schema of an OpenAPI document: the subset that
// docs/openapi.json uses ($ref into the document, type as one name or a list, enum, properties,
// required, additionalProperties as false or a schema, items). What a check finds is a list of
// "where: what" lines, empty when the answer matches; a field renamed on either side is a
// required field missing and a field the schema does not know.
#ifndef CARDLINK_TESTS_SUPPORT_OPENAPI_CHECK_H_
#define CARDLINK_TESTS_SUPPORT_OPENAPI_CHECK_H_

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace testsupport {

class OpenApiDocument {
 public:
  // The document at `path`; loaded() is false when it cannot be read or parsed.
  explicit OpenApiDocument(const std::string& path);
  bool loaded() const { return document_.is_object(); }

  // The schema of the JSON answer of `method` (lower case) on `path` with `status`; null when
  // the document declares none.
  nlohmann::json AnswerSchema(const std::string& path, const std::string& method, int status) const;
  // The schema of a component ("Error") or of an event of the stream (x-cardlink-events).
  nlohmann::json Component(const std::string& name) const;
  nlohmann::json EventSchema(const std::string& path, const std::string& event) const;

  std::vector<std::string> Mismatches(const nlohmann::json& schema, const nlohmann::json& value,
                                      const std::string& where = "$") const;

 private:
  const nlohmann::json& Resolve(const nlohmann::json& schema) const;
  nlohmann::json document_;
};

}  // namespace testsupport

#endif  // CARDLINK_TESTS_SUPPORT_OPENAPI_CHECK_H_
