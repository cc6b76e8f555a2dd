# Windows settings of targets defined in the folders (included last by the top CMakeLists.txt
# under WIN32).

# The module exports every symbol of its own, as its Linux build shows them: the tests and the
# configuration generator reach the module's internals (the key table, the helpers of the
# read and initialisation steps) through the DLL.
target_link_options(cardlink_SDT PRIVATE -Wl,--export-all-symbols)

# Every target of the folders builds for Windows except those that need a pseudo-terminal
# (the virtual serial reader and the tests that talk to it), which the folders leave out under
# WIN32; docs/windows.md says what runs under Wine.
