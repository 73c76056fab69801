# The firmware release that a build embeds, checked first.
#
# talvo_release_check(NAME MANIFEST file DSP file MCU file CHECKER exe)
#   Adds the target NAME_check (built with ALL): runs CHECKER (the target
#   talvo-check-release, or a path to it) on the three files, which fails
#   the build with one message per fault, naming file and line. An image
#   that is missing is not part of the release. On success it writes
#   ${CMAKE_CURRENT_BINARY_DIR}/NAME/release.cmake (the versions read) and
#   sets NAME_INFO in the caller to that path.
#
# talvo_release_library(NAME [STAND_IN] MANIFEST file DSP file MCU file)
#   The same check, and the static library NAME that embeds the manifest,
#   the DSP image and the MCU image as the resources INSTRUCTIONS_FILE/128,
#   DSP_FIRMWARE_IMAGE/141 and MCU_FIRMWARE_IMAGE/142 (the images that are
#   present), and says whether they are the generated stand-ins
#   (ReleaseOrigin). A program embeds the library named by its target
#   property TALVO_RELEASE, or the stand-ins (see headset/CMakeLists.txt).
#
# talvo_release_dir(DIR PREFIX)
#   The files of a release folder: PREFIX_MANIFEST DIR/manifest.txt,
#   PREFIX_DSP DIR/dsp.bin and PREFIX_MCU DIR/mcu.hex.
#
# A path with a control character (a line break, a tab, ESC) is refused at
# configure time: the paths go into the build's commands, and the Ninja
# generator writes a line break into build.ninja as it is, where the line
# after it would be read as build rules of its own.

# Fails the configure when PATH holds a control character; WHAT names it.
function(_talvo_release_refuse_controls WHAT PATH)
  string(ASCII 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 127 controls)
  if(PATH MATCHES "[${controls}]")
    string(REGEX REPLACE "[${controls}]" "?" shown "${PATH}")
    message(FATAL_ERROR "${WHAT}: \"${shown}\" holds a control character (a line break, a tab, ...; shown as ?), "
      "which the build cannot carry safely: rename the folder")
  endif()
endfunction()

function(talvo_release_dir DIR PREFIX)
  _talvo_release_refuse_controls(TALVO_RELEASE_DIR "${DIR}")
  get_filename_component(dir "${DIR}" ABSOLUTE)
  if(NOT IS_DIRECTORY "${dir}")
    message(FATAL_ERROR "TALVO_RELEASE_DIR: ${DIR} is not a folder (it holds manifest.txt, dsp.bin, mcu.hex)")
  endif()
  # Adding or removing an image changes what is built: configure again.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${dir}")
  set(${PREFIX}_MANIFEST "${dir}/manifest.txt" PARENT_SCOPE)
  set(${PREFIX}_DSP "${dir}/dsp.bin" PARENT_SCOPE)
  set(${PREFIX}_MCU "${dir}/mcu.hex" PARENT_SCOPE)
endfunction()

function(talvo_release_check NAME)
  cmake_parse_arguments(ARG "" "MANIFEST;DSP;MCU;CHECKER" "" ${ARGN})
  foreach(file ${ARG_MANIFEST} ${ARG_DSP} ${ARG_MCU})
    _talvo_release_refuse_controls("The firmware release" "${file}")
  endforeach()
  set(info ${CMAKE_CURRENT_BINARY_DIR}/${NAME}/release.cmake)
  # Ninja makes an output's folder; Unix Makefiles do not.
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${NAME})
  set(depends)
  foreach(file ${ARG_MANIFEST} ${ARG_DSP} ${ARG_MCU})
    get_source_file_property(generated "${file}" GENERATED)
    if(generated OR EXISTS "${file}")
      list(APPEND depends "${file}")
    endif()
  endforeach()
  if(TARGET ${ARG_CHECKER})
    list(APPEND depends ${ARG_CHECKER})
    set(checker $<TARGET_FILE:${ARG_CHECKER}>)
  else()
    set(checker ${ARG_CHECKER})
  endif()
  add_custom_command(OUTPUT ${info}
    COMMAND ${checker} ${ARG_MANIFEST} ${ARG_DSP} ${ARG_MCU} ${info}
    DEPENDS ${depends}
    COMMENT "Checking the firmware release ${ARG_MANIFEST}"
    VERBATIM)
  add_custom_target(${NAME}_check ALL DEPENDS ${info})
  set(${NAME}_INFO ${info} PARENT_SCOPE)
endfunction()

# Adds FILE, when it is there, to the resources of TARGET as ":/TYPE/NUMBER".
function(_talvo_release_resource TARGET TYPE NUMBER FILE)
  get_source_file_property(generated "${FILE}" GENERATED)
  if(NOT generated AND NOT EXISTS "${FILE}")
    return()
  endif()
  set_source_files_properties("${FILE}" PROPERTIES QT_RESOURCE_ALIAS ${NUMBER})
  qt_add_resources(${TARGET} "${TARGET}_${TYPE}_${NUMBER}" PREFIX "/${TYPE}" FILES "${FILE}" OPTIONS -no-compress)
endfunction()

function(talvo_release_library NAME)
  cmake_parse_arguments(ARG "STAND_IN" "MANIFEST;DSP;MCU" "" ${ARGN})
  talvo_release_check(${NAME} MANIFEST ${ARG_MANIFEST} DSP ${ARG_DSP} MCU ${ARG_MCU} CHECKER talvo-check-release)
  set(${NAME}_INFO ${${NAME}_INFO} PARENT_SCOPE)

  add_library(${NAME} STATIC ${PROJECT_SOURCE_DIR}/resources/ReleaseOrigin.cpp)
  target_compile_definitions(${NAME} PRIVATE TALVO_RELEASE_STAND_IN=$<BOOL:${ARG_STAND_IN}>)
  target_link_libraries(${NAME} PUBLIC Qt6::Core)
  add_dependencies(${NAME} ${NAME}_check)

  _talvo_release_resource(${NAME} INSTRUCTIONS_FILE 128 "${ARG_MANIFEST}")
  _talvo_release_resource(${NAME} DSP_FIRMWARE_IMAGE 141 "${ARG_DSP}")
  _talvo_release_resource(${NAME} MCU_FIRMWARE_IMAGE 142 "${ARG_MCU}")
endfunction()
