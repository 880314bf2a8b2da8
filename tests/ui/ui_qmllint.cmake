# qmllint over every QML module of the program (each kelmar_qml_module records itself): the
# lint targets that qt_add_qml_module made are built, so each module is checked against the
# current types of the modules it imports. Any warning fails the test; qmllint's infos (such
# as an unused import) do not.
get_property(kelmar_qml_modules GLOBAL PROPERTY KELMAR_QML_MODULES)
set(kelmar_qmllint_targets)
foreach(module ${kelmar_qml_modules})
  list(APPEND kelmar_qmllint_targets ${module}_qmllint)
endforeach()
# Keep going after the first module with warnings, so that one run lists them all.
set(kelmar_qmllint_keep_going)
if(CMAKE_GENERATOR MATCHES "Ninja")
  set(kelmar_qmllint_keep_going -- -k 0)
elseif(CMAKE_GENERATOR MATCHES "Makefiles")
  set(kelmar_qmllint_keep_going -- -k)
endif()
add_test(NAME ui_qmllint
  COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${kelmar_qmllint_targets} ${kelmar_qmllint_keep_going})
set_tests_properties(ui_qmllint PROPERTIES LABELS ui TIMEOUT 600 FAIL_REGULAR_EXPRESSION "Warning: ")
