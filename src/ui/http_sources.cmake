# The HTTP side of the framework: server, session table, static files, log.
list(APPEND UI_SOURCES
  http_server.cpp
  log.cpp
  random_token.cpp
  session_table.cpp
  static_files.cpp)
