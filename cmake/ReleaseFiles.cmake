# Writes, at build time, the package's files that name the firmware release,
# from what talvo-check-release read in its manifest:
#   cmake -DINFO=release.cmake -DSTAND_IN=ON|OFF -DUTILITY_VERSION=1.0
#         -DCONTACT=... -DEPOCH=seconds -DSOURCE_DIR=... -DOUT=dir -P ReleaseFiles.cmake
# OUT/version.cmake    TALVO_PACKAGE_VERSION, read by cpack
# OUT/changelog.gz     the Debian changelog
# OUT/<metainfo>       the AppStream metainfo with the release
# Dates come from SOURCE_DATE_EPOCH, else from EPOCH (the last commit).
include(${INFO})
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND EPOCH)
  set(ENV{SOURCE_DATE_EPOCH} ${EPOCH})
endif()

# Debian version: the utility's, then each firmware version the release
# carries; stand-in images sort before the release of the same versions.
#   1.0+mcu01.01.06+dsp01.01.00.06        a release
#   1.0+mcu01.01.06+dsp01.01.00.06~standin  the stand-ins
set(version ${UTILITY_VERSION})
set(firmware)
if(TALVO_RELEASE_MCU)
  string(APPEND version "+mcu${TALVO_RELEASE_MCU}")
  list(APPEND firmware "MCU firmware ${TALVO_RELEASE_MCU}")
endif()
if(TALVO_RELEASE_DSP)
  string(APPEND version "+dsp${TALVO_RELEASE_DSP}")
  list(APPEND firmware "DSP firmware ${TALVO_RELEASE_DSP}")
endif()
list(JOIN firmware " and " firmware)
set(changes "  * ${firmware}.")
if(STAND_IN)
  string(APPEND version "~standin")
  set(note "Stand-in images of ${firmware}, generated for development and tests: not a firmware release.")
  string(APPEND changes "\n  * Stand-in images, generated for development and tests: not a firmware\n    release; no headset runs them.")
else()
  set(note "Firmware release: ${firmware}.")
endif()

file(CONFIGURE OUTPUT ${OUT}/version.cmake CONTENT "set(TALVO_PACKAGE_VERSION \"${version}\")\n")

string(TIMESTAMP date "%Y-%m-%d" UTC)
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)

set(TALVO_PACKAGE_VERSION ${version})
set(TALVO_PACKAGE_CONTACT ${CONTACT})
set(TALVO_CHANGELOG_DATE ${changelog_date})
set(TALVO_CHANGELOG_CHANGES "${changes}")
configure_file(${SOURCE_DIR}/changelog.in ${OUT}/changelog @ONLY)
execute_process(COMMAND gzip -9nf ${OUT}/changelog RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip ${OUT}/changelog failed")
endif()

set(TALVO_METAINFO_RELEASE "<release version=\"${version}\" date=\"${date}\">
      <description>
        <p>${note}</p>
      </description>
    </release>")
configure_file(${SOURCE_DIR}/com.talvo.qz7_firmware_update.metainfo.xml.in ${OUT}/com.talvo.qz7_firmware_update.metainfo.xml @ONLY)
