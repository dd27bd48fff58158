# Desktop tests of what a hostile player page can reach (page_reach_test.py):
# the real program on a private desktop, one sandbox per test.

set(page_reach_tests
  test_an_answer_for_saving_is_neither_saved_nor_shown
  test_download_links_clicked_by_a_script_save_nothing
  test_website_data_stays_in_memory
  test_new_windows_permissions_printing_and_file_dialogs_are_refused
  test_endless_dialogs_do_not_bury_the_player)
foreach(test IN LISTS page_reach_tests)
  string(REGEX REPLACE "^test_" "" name ${test})
  add_test(NAME desktop.page_reach.${name}
           COMMAND ${sandbox} --online -- ${PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/desktop/page_reach_test.py
                   $<TARGET_FILE:telvoro> ${TELVORO_ARTIFACTS}/page_reach PageReach.${test})
  set_tests_properties(desktop.page_reach.${name} PROPERTIES
    LABELS desktop TIMEOUT 180
    ENVIRONMENT "TELVORO_TUTORIAL_VIDEO_ID=${TELVORO_TUTORIAL_VIDEO_ID};TELVORO_CONTACT_NUMBER=${TELVORO_CONTACT_NUMBER}")
endforeach()
