# The program's texts in other languages (Qt Linguist's .ts files in
# resources/translations, one per language), compiled with lrelease into
# <build>/share/talvo-firmware-update/translations/talvo_LANG.qm: the
# programs in <build>/bin find them there as the installed ones find them in
# PREFIX/share/... (resources/Translations.h). `make translations` brings the
# .ts files up to date with the sources (lupdate); the test translations_check
# fails while a text is not translated, obsolete or left out of them.
# lupdate and lrelease come with Debian's qt6-l10n-tools (scripts/install-deps).
set(TALVO_LANGUAGES de fr)
set(TALVO_TS_DIR ${PROJECT_SOURCE_DIR}/resources/translations)
set(TALVO_QM_DIR ${PROJECT_BINARY_DIR}/share/talvo-firmware-update/translations)
# The folders whose sources hold texts for people.
set(TALVO_TRANSLATED_SOURCES app ui cli headset usb resources)

find_program(TALVO_LRELEASE lrelease HINTS /usr/lib/qt6/bin NO_DEFAULT_PATH)
find_program(TALVO_LRELEASE lrelease REQUIRED)
find_program(TALVO_LUPDATE lupdate HINTS /usr/lib/qt6/bin NO_DEFAULT_PATH)
find_program(TALVO_LUPDATE lupdate REQUIRED)

set(TALVO_QM_FILES)
foreach(lang ${TALVO_LANGUAGES})
  set(ts ${TALVO_TS_DIR}/talvo_${lang}.ts)
  set(qm ${TALVO_QM_DIR}/talvo_${lang}.qm)
  add_custom_command(OUTPUT ${qm}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TALVO_QM_DIR}
    COMMAND ${TALVO_LRELEASE} -silent ${ts} -qm ${qm}
    DEPENDS ${ts} VERBATIM)
  list(APPEND TALVO_QM_FILES ${qm})
endforeach()
add_custom_target(translations_qm ALL DEPENDS ${TALVO_QM_FILES})

install(FILES ${TALVO_QM_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/talvo-firmware-update/translations)
