# The screens: one static library with a QML module per folder, views beside their
# controllers. Each folder defines its module, and registers its tests, in its own
# CMakeLists.txt; the shell library composes them into the program; the executable is main.cpp.

# All QML modules share one import directory, as they do in the resources.
set(KELMAR_QML_DIR ${CMAKE_CURRENT_BINARY_DIR}/qml)

# Resource paths of QML files are their bare names: qrc:/Kelmar/<Module>/<File>.qml.
function(kelmar_qml_files)
  foreach(file ${ARGN})
    get_filename_component(name ${file} NAME)
    set_source_files_properties(${file} PROPERTIES QT_RESOURCE_ALIAS ${name})
  endforeach()
endfunction()

# SCREEN: a screen module, which the shell links and whose QML plugin it imports.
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

# What the screens use beside the account client: free-port probes, opening links and
# showing a directory in the file manager.
add_library(kelmar_screen_utils STATIC
  app/utils/port_utils.cpp app/utils/port_utils.h
  app/utils/url_launcher.cpp app/utils/url_launcher.h
  app/utils/directory_opener.cpp app/utils/directory_opener.h
)
target_link_libraries(kelmar_screen_utils PUBLIC kelmar_foundation Qt6::Network Qt6::Gui QCoro6::Core)
kelmar_target_defaults(kelmar_screen_utils)

add_subdirectory(app/i18n)
add_subdirectory(app/theme)
add_subdirectory(app/widgets)
add_subdirectory(app/routes)
# Every screen, before the shell that links them all.
add_subdirectory(app/modules)
add_subdirectory(app/shell)

qt_add_executable(kelmar main.cpp)
target_link_libraries(kelmar PRIVATE kelmar_shell)
# One version for the program, its Windows resources, the packages and the installer.
target_compile_definitions(kelmar PRIVATE KELMAR_VERSION="${PROJECT_VERSION}")
set_target_properties(kelmar PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KELMAR_APP_DIR})
if(WIN32)
  # A windowed program: no console window opens with it. Its resources carry the application
  # manifest (run as the invoker, the Windows versions it targets, per-monitor DPI) and its icon.
  set_target_properties(kelmar PROPERTIES WIN32_EXECUTABLE ON)
  # Windows shows these in the file's properties, Task Manager, the UAC and firewall prompts.
  configure_file(windows/version.rc.in ${CMAKE_CURRENT_BINARY_DIR}/kelmar_version.rc @ONLY)
  target_sources(kelmar PRIVATE windows/kelmar.rc ${CMAKE_CURRENT_BINARY_DIR}/kelmar_version.rc)
  # The resource compiler's inputs are not scanned: a changed icon or manifest would not reach
  # the program without these.
  set_source_files_properties(windows/kelmar.rc PROPERTIES
    OBJECT_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/windows/kelmar.manifest;${CMAKE_CURRENT_SOURCE_DIR}/../assets/icon/logo.ico")
  if(MSVC)
    # The manifest comes from the resources; one from the linker would clash with it.
    target_link_options(kelmar PRIVATE /MANIFEST:NO)
  endif()
endif()
kelmar_target_defaults(kelmar)
