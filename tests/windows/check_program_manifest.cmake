# The program's application manifest declares what the program relies on, each in the
# namespace where Windows looks for it (a setting in another namespace is silently ignored),
# and the windowed program built with its resources is a GUI-subsystem PE.
if(NOT XMLLINT)
  message(FATAL_ERROR "xmllint is missing (scripts/setup installs it)")
endif()

function(manifest_value xpath expected what)
  execute_process(COMMAND ${XMLLINT} --xpath "${xpath}" ${MANIFEST}
    OUTPUT_VARIABLE value RESULT_VARIABLE result OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT result EQUAL 0 OR NOT value STREQUAL "${expected}")
    message(FATAL_ERROR "${what}: expected \"${expected}\", found \"${value}\"")
  endif()
endfunction()

execute_process(COMMAND ${XMLLINT} --noout ${MANIFEST} RESULT_VARIABLE wellFormed ERROR_VARIABLE problems)
if(NOT wellFormed EQUAL 0)
  message(FATAL_ERROR "${MANIFEST} is not well-formed XML:\n${problems}")
endif()

set(asm_v3 "urn:schemas-microsoft-com:asm.v3")
set(compatibility "urn:schemas-microsoft-com:compatibility.v1")
manifest_value("string(/*[local-name()='assembly' and namespace-uri()='urn:schemas-microsoft-com:asm.v1']/@manifestVersion)"
  "1.0" "the assembly element")
manifest_value("string(//*[local-name()='requestedExecutionLevel' and namespace-uri()='${asm_v3}']/@level)"
  "asInvoker" "the requested execution level")
manifest_value("string(//*[local-name()='dpiAware' and namespace-uri()='http://schemas.microsoft.com/SMI/2005/WindowsSettings'])"
  "true/pm" "dpiAware")
manifest_value("string(//*[local-name()='dpiAwareness' and namespace-uri()='http://schemas.microsoft.com/SMI/2016/WindowsSettings'])"
  "PerMonitorV2,PerMonitor" "dpiAwareness")
manifest_value("count(//*[local-name()='supportedOS' and namespace-uri()='${compatibility}'])" "4" "supportedOS entries")
foreach(os
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}:Windows 7"
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}:Windows 8"
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}:Windows 8.1"
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}:Windows 10 and 11")
  string(REPLACE ":" ";" parts "${os}")
  list(GET parts 0 id)
  list(GET parts 1 name)
  manifest_value("count(//*[local-name()='supportedOS' and namespace-uri()='${compatibility}' and @Id='${id}'])"
    "1" "supportedOS for ${name}")
endforeach()

execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot read ${PROGRAM}")
endif()
if(NOT dump MATCHES "Subsystem[ \t]+00000002[ \t]+\\(Windows GUI\\)")
  message(FATAL_ERROR "${PROGRAM} is not a GUI-subsystem program")
endif()
message(STATUS "manifest declares asInvoker, per-monitor DPI and Windows 7 to 11; the program is a GUI-subsystem PE")
