# Read by cpack before it makes the package. Given a release's core and geodata
# (scripts/package-linux --release passes CPACK_KELMAR_RELEASE_CORE and _GEODATA), the package is
# the release: named by the version alone, described without the development note, and its
# bundle takes those files in the stand-ins' places once the files are installed for packaging
# (place_release_inputs.cmake).
if(CPACK_KELMAR_RELEASE_CORE)
  set(CPACK_PACKAGE_VERSION ${CPACK_KELMAR_VERSION})
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${CPACK_KELMAR_RELEASE_SUMMARY})
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_KELMAR_RELEASE_DESCRIPTION})
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/place_release_inputs.cmake)
endif()
