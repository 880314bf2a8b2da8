# Creates (or brings up to date) the private Wine prefix and makes it report Windows 10.
# Run by CTest as the fixture of the Windows tests.
set(env ${WINE_ENV})

function(wine_step)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY ${env} ${ARGN}
    RESULT_VARIABLE result
    TIMEOUT 600)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "wine prefix step failed (${result}): ${ARGN}")
  endif()
endfunction()

wine_step(${WINEBOOT} -i)
wine_step(${WINE} winecfg -v win10)
if(WINESERVER)
  # Written to disk before the tests start.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} ${WINESERVER} -w TIMEOUT 120)
endif()
message(STATUS "wine prefix ready")
