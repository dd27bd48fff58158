# Desktop tests of MainWindow while a play waits for its page (busy_test.py):
# the real program on a private desktop, one sandbox per test.

set(busy_tests
  test_esc_gives_up_a_stalled_fetch_and_changes_nothing
  test_a_second_play_during_a_fetch_is_ignored
  test_closing_the_window_during_a_fetch_ends_the_program)
foreach(test IN LISTS busy_tests)
  string(REGEX REPLACE "^test_" "" name ${test})
  add_test(NAME desktop.busy.${name}
           COMMAND ${sandbox} --online -- ${PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/desktop/busy_test.py
                   $<TARGET_FILE:telvoro> ${TELVORO_ARTIFACTS}/busy Busy.${test})
  set_tests_properties(desktop.busy.${name} PROPERTIES
    LABELS desktop TIMEOUT 180
    ENVIRONMENT "TELVORO_TUTORIAL_VIDEO_ID=${TELVORO_TUTORIAL_VIDEO_ID};TELVORO_CONTACT_NUMBER=${TELVORO_CONTACT_NUMBER}")
endforeach()
