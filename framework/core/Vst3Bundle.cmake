# ombrevallis_add_vst3_bundle(<target> NAME <name> SOURCES ... [LIBS ...])
#
# Builds the Linux VST3 bundle ${CMAKE_BINARY_DIR}/<name>.vst3 with the module
# Contents/x86_64-linux/<name>.so and an empty Contents/Resources/ for the editor's files.
# The module exports only GetPluginFactory, ModuleEntry and ModuleExit. A target install_vst3
# copies the bundle into ~/.vst3 when asked for (cmake --build build --target install_vst3).
set(OMBREVALLIS_VST3_EXPORTS ${CMAKE_CURRENT_LIST_DIR}/vst3-exports.map CACHE INTERNAL "")
set(OMBREVALLIS_VST3_INSTALL_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/InstallVst3.cmake CACHE INTERNAL "")

function(ombrevallis_add_vst3_bundle target)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT B_NAME)
    message(FATAL_ERROR "ombrevallis_add_vst3_bundle: NAME is required")
  endif()
  set(bundle ${CMAKE_BINARY_DIR}/${B_NAME}.vst3)
  set(arch_dir ${bundle}/Contents/x86_64-linux)

  add_library(${target} MODULE ${B_SOURCES} $<TARGET_OBJECTS:ombrevallis_vst3_entry>)
  target_link_libraries(${target} PRIVATE ${B_LIBS} ombrevallis_framework ombrevallis_warnings)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${B_NAME}
    SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${arch_dir}
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${OMBREVALLIS_VST3_EXPORTS})
  target_link_options(${target} PRIVATE -Wl,--version-script=${OMBREVALLIS_VST3_EXPORTS})
  if(NOT OMBREVALLIS_SANITIZE AND NOT OMBREVALLIS_FUZZ)
    # A symbol left unresolved would only show when a host loads the module. (Sanitizer
    # runtimes are resolved from the host executable, so the check is off in those builds.)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  add_custom_command(TARGET ${target} PRE_LINK
    COMMAND ${CMAKE_COMMAND} -E make_directory ${bundle}/Contents/Resources ${arch_dir})

  # HOME is read when the target runs, not when CMake configures.
  add_custom_target(install_vst3
    COMMAND ${CMAKE_COMMAND} -DBUNDLE=${bundle} -P ${OMBREVALLIS_VST3_INSTALL_SCRIPT}
    DEPENDS ${target}
    VERBATIM)
endfunction()
