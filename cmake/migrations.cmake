# The schema migrations are one .sql text per version in src/db/migrations/
# (NN_name.sql); they are compiled into the core as string constants.
set(MIGRATIONS_DIR ${CMAKE_SOURCE_DIR}/src/db/migrations)
set(MIGRATIONS_HEADER ${CMAKE_BINARY_DIR}/generated/db/migration_sql.h)
file(GLOB MIGRATIONS_SQL CONFIGURE_DEPENDS ${MIGRATIONS_DIR}/*.sql)
# The schema version is the number of texts; the code takes it from here.
list(LENGTH MIGRATIONS_SQL MIGRATION_COUNT)
target_compile_definitions(tv_db PUBLIC TAVRELON_MIGRATION_COUNT=${MIGRATION_COUNT})
add_custom_command(
  OUTPUT ${MIGRATIONS_HEADER}
  COMMAND ${CMAKE_COMMAND} -DDIR=${MIGRATIONS_DIR} -DOUT=${MIGRATIONS_HEADER}
          -P ${CMAKE_SOURCE_DIR}/cmake/embed_migrations.cmake
  DEPENDS ${MIGRATIONS_SQL} ${CMAKE_SOURCE_DIR}/cmake/embed_migrations.cmake
  COMMENT "Embedding the schema migrations"
  VERBATIM)
# A target of its own: a custom command of tv_db would wait for
# everything the core links (the SQLCipher amalgamation, the slowest compile).
add_custom_target(tavrelon_migration_sql DEPENDS ${MIGRATIONS_HEADER})
add_dependencies(tv_db tavrelon_migration_sql)
