# Run by cpack between installing the package's files and packing them: the release's core and
# geodata take the stand-ins' places, through the functions the Windows release uses too. After
# the strip, so the core ships as delivered. A stand-in left behind refuses the package.
set(assets ${CPACK_TEMPORARY_DIRECTORY}${CPACK_KELMAR_INSTALL_DIR}/data/bundle/assets)
execute_process(
  COMMAND bash -c [[. "$0" && place_release_inputs "$1" "$2" "" "$3" && bundle_standins "$1" linux]]
    ${CPACK_KELMAR_SOURCE_DIR}/scripts/lib/release-bundle.sh ${assets} ${CPACK_KELMAR_RELEASE_CORE}
    ${CPACK_KELMAR_RELEASE_GEODATA}
  RESULT_VARIABLE result OUTPUT_VARIABLE standins ERROR_VARIABLE error)
if(NOT result EQUAL 0 OR standins)
  string(STRIP "${standins}${error}" why)
  message(FATAL_ERROR "refusing to make a release that would ship these:\n${why}")
endif()
