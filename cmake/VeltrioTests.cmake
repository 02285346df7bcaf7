# veltrio_add_test(NAME name SOURCES ... [LIBS ...] [LABELS ...] [ENV ...] [TIMEOUT s] [GUI] [SERVICE])
# Links QtTest and the LIBS it names (the modules it tests); GUI tests run on the offscreen platform.
# SERVICE tests need a service of the machine and exit with 77 (shown as skipped) without it
# (tests/support/service.h).
function(veltrio_add_test)
  cmake_parse_arguments(T "GUI;SERVICE" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}) # tests/support
  target_compile_definitions(${T_NAME} PRIVATE
    VELTRIO_SOURCE_DIR="${PROJECT_SOURCE_DIR}" VELTRIO_BINARY_DIR="${PROJECT_BINARY_DIR}")
  veltrio_defaults(${T_NAME})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  # The card histories the program keeps go under the build tree, never into the user's data folder.
  set(env XDG_DATA_HOME=${PROJECT_BINARY_DIR}/test-data ${T_ENV})
  if(T_GUI)
    list(APPEND env QT_QPA_PLATFORM=offscreen)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${env}")
  if(T_SERVICE)
    set_tests_properties(${T_NAME} PROPERTIES SKIP_RETURN_CODE 77)
  endif()
endfunction()
