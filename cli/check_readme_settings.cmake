# Fails when README.md does not hold the settings table that cardlink_config_gen writes from
# the module's key table (paste the generated file into the README to fix it).
file(READ ${README} readme)
file(READ ${TABLE} table)
string(FIND "${readme}" "${table}" position)
if(position EQUAL -1)
  message(FATAL_ERROR "README.md's settings table differs from the module's key table; "
                      "replace it with ${TABLE}")
endif()
