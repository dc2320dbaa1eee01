# iplug_add_vst3_bundle(<target> NAME <name> SOURCES ... [LIBS ...] [OUTPUT_DIR <dir>] [NO_INSTALL])
#
# Builds the Linux VST3 bundle <dir>/<name>.vst3 (dir defaults to ${CMAKE_BINARY_DIR}) with the
# module Contents/x86_64-linux/<name>.so and an empty Contents/Resources/ for the editor's
# files. The module exports only GetPluginFactory, ModuleEntry and ModuleExit (hidden
# visibility and a version script); the sources supply GetPluginFactory, InitModule and
# DeinitModule. `cmake --build <build> --target install_vst3` copies every bundle made without NO_INSTALL into ~/.vst3.
set(FRAMEWORK_VST3_EXPORTS ${CMAKE_CURRENT_LIST_DIR}/vst3-exports.map CACHE INTERNAL "")
set(FRAMEWORK_VST3_INSTALL_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/InstallVst3.cmake CACHE INTERNAL "")

function(iplug_add_vst3_bundle target)
  cmake_parse_arguments(B "NO_INSTALL" "NAME;OUTPUT_DIR" "SOURCES;LIBS" ${ARGN})
  if(NOT B_NAME)
    message(FATAL_ERROR "iplug_add_vst3_bundle: NAME is required")
  endif()
  if(NOT B_OUTPUT_DIR)
    set(B_OUTPUT_DIR ${CMAKE_BINARY_DIR})
  endif()
  set(bundle ${B_OUTPUT_DIR}/${B_NAME}.vst3)
  set(arch_dir ${bundle}/Contents/x86_64-linux)

  add_library(${target} MODULE ${B_SOURCES} $<TARGET_OBJECTS:iplug_vst3_entry>)
  target_link_libraries(${target} PRIVATE ${B_LIBS} iplug_core ${FRAMEWORK_WARNINGS_TARGET})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${B_NAME}
    SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${arch_dir}
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${FRAMEWORK_VST3_EXPORTS})
  target_link_options(${target} PRIVATE -Wl,--version-script=${FRAMEWORK_VST3_EXPORTS})
  # A symbol left unresolved would only show when a host loads the module. (Sanitizer and fuzzer
  # runtimes are resolved from the host executable, so the check is off when the project compiles
  # or links with -fsanitize.)
  get_directory_property(_compile_options COMPILE_OPTIONS)
  get_directory_property(_link_options LINK_OPTIONS)
  if(NOT "${CMAKE_CXX_FLAGS};${CMAKE_MODULE_LINKER_FLAGS};${_compile_options};${_link_options}" MATCHES "-fsanitize")
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  add_custom_command(TARGET ${target} PRE_LINK
    COMMAND ${CMAKE_COMMAND} -E make_directory ${bundle}/Contents/Resources ${arch_dir})
  set_property(TARGET ${target} PROPERTY VST3_BUNDLE_DIR ${bundle})

  if(B_NO_INSTALL)
    return()
  endif()
  # HOME is read when the target runs, not when CMake configures.
  add_custom_target(${target}_install
    COMMAND ${CMAKE_COMMAND} -DBUNDLE=${bundle} -P ${FRAMEWORK_VST3_INSTALL_SCRIPT}
    DEPENDS ${target}
    VERBATIM)
  if(NOT TARGET install_vst3)
    add_custom_target(install_vst3)
  endif()
  add_dependencies(install_vst3 ${target}_install)
endfunction()
