# Each floor of the README's "Layers" is one static library, defined in its folder's own
# CMakeLists.txt. A library's public include path holds its own folder's headers alone, under
# the spelling the sources use ("app/core/app_logger.h"): a file sees the headers of its own
# folder and of the libraries its library links, so an include that points up the floors does
# not compile.

# kelmar_folder_headers(<target>): makes the headers of the calling folder <target>'s public
# include path. They are linked (copied where links cannot be made) into a root of the target's
# own, ${CMAKE_BINARY_DIR}/include/<target>/<folder below src>/. A subfolder with its own
# CMakeLists.txt is a library of its own (app/core/service_tasks, a screen) or a folder's tests,
# and is left out, as is the folder's tests/.
function(kelmar_folder_headers target)
  set(folder ${CMAKE_CURRENT_SOURCE_DIR})
  file(RELATIVE_PATH spelling ${PROJECT_SOURCE_DIR}/src ${folder})
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  file(GLOB_RECURSE lists RELATIVE ${folder} CONFIGURE_DEPENDS ${folder}/*/CMakeLists.txt)
  set(own_libraries tests)
  foreach(list ${lists})
    get_filename_component(subfolder ${list} DIRECTORY)
    list(APPEND own_libraries ${subfolder})
  endforeach()
  file(GLOB_RECURSE headers RELATIVE ${folder} CONFIGURE_DEPENDS ${folder}/*.h)
  set(staged)
  foreach(header ${headers})
    set(apart FALSE)
    foreach(subfolder ${own_libraries})
      string(FIND "${header}" "${subfolder}/" at)
      if(at EQUAL 0)
        set(apart TRUE)
      endif()
    endforeach()
    if(apart)
      continue()
    endif()
    set(link ${root}/${spelling}/${header})
    get_filename_component(link_dir ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${link_dir})
    file(CREATE_LINK ${folder}/${header} ${link} SYMBOLIC COPY_ON_ERROR)
    list(APPEND staged ${link})
  endforeach()
  # A header renamed, moved or deleted since the last configure goes from the root too.
  file(GLOB_RECURSE present LIST_DIRECTORIES false ${root}/*)
  foreach(file ${present})
    if(NOT file IN_LIST staged)
      file(REMOVE ${file})
    endif()
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# Resource paths of QML files are their bare names: qrc:/Kelmar/<Module>/<File>.qml.
function(kelmar_qml_files)
  foreach(file ${ARGN})
    get_filename_component(name ${file} NAME)
    set_source_files_properties(${file} PROPERTIES QT_RESOURCE_ALIAS ${name})
  endforeach()
endfunction()

# A QML module: the static library of its folder (theme, widgets, routes, a screen, the shell),
# its views beside their controllers, its headers its public include path. SCREEN: a screen module, which the shell links and whose
# QML plugin it imports.
function(kelmar_qml_module target uri)
  cmake_parse_arguments(ARG "SCREEN" "" "QML_FILES;SINGLETONS;SOURCES;LIBS" ${ARGN})
  kelmar_qml_files(${ARG_QML_FILES} ${ARG_SINGLETONS})
  if(ARG_SINGLETONS)
    set_source_files_properties(${ARG_SINGLETONS} PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
  endif()
  qt_add_library(${target} STATIC)
  string(REPLACE "." "/" uri_path ${uri})
  # A screen's controller is a RouteController: its QML type derives from one in the routes
  # module, which the tools must be able to find.
  set(dependencies)
  if(ARG_SCREEN)
    set(dependencies DEPENDENCIES Kelmar.Routes)
  endif()
  qt_add_qml_module(${target}
    URI ${uri}
    VERSION 1.0
    OUTPUT_DIRECTORY ${KELMAR_QML_DIR}/${uri_path}
    RESOURCE_PREFIX /
    QML_FILES ${ARG_SINGLETONS} ${ARG_QML_FILES}
    SOURCES ${ARG_SOURCES}
    ${dependencies}
  )
  target_link_libraries(${target} PUBLIC ${ARG_LIBS} Qt6::Quick Qt6::QuickControls2)
  kelmar_folder_headers(${target})
  # The generated type registrations include the headers by their bare names.
  foreach(source ${ARG_SOURCES})
    get_filename_component(dir ${CMAKE_CURRENT_SOURCE_DIR}/${source} DIRECTORY)
    target_include_directories(${target} PRIVATE ${dir})
  endforeach()
  kelmar_target_defaults(${target})
  kelmar_target_defaults(${target}plugin)
  if(ARG_SCREEN)
    string(REPLACE "." "_" plugin_class ${uri})
    set_property(GLOBAL APPEND PROPERTY KELMAR_SCREEN_TARGETS ${target})
    set_property(GLOBAL APPEND PROPERTY KELMAR_SCREEN_PLUGIN_CLASSES ${plugin_class}Plugin)
  endif()
  # Every QML module is linted by a test (tests/ui/ui_qmllint.cmake).
  set_property(GLOBAL APPEND PROPERTY KELMAR_QML_MODULES ${target})
endfunction()
