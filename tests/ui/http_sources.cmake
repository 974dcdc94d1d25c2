# Tests of the HTTP side: a real server on 127.0.0.1, no database.
list(APPEND UI_TEST_SOURCES
  http_server_test.cpp
  session_table_test.cpp)
list(APPEND UI_TEST_LIBS Threads::Threads)
