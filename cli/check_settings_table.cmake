# Fails when docs/configuration.md does not hold the settings table that cardlink_config_gen
# writes from the module's key table (paste the generated file into it to fix it).
file(READ ${DOC} doc)
file(READ ${TABLE} table)
string(FIND "${doc}" "${table}" position)
if(position EQUAL -1)
  message(FATAL_ERROR "docs/configuration.md's settings table differs from the module's key "
                      "table; replace it with ${TABLE}")
endif()
