# The public key of the update packages: the Base64 form of the minisign
# public-key file. A release build must be given one; a build with the test
# overrides (scripts/build.sh) also reads TAVRELON_UPDATE_PUBKEY from the
# environment, so the tests can sign packages with a key made per run.
set(TAVRELON_UPDATE_PUBKEY "" CACHE STRING "Base64 of the minisign public key of update packages")
if(NOT TAVRELON_UPDATE_PUBKEY AND NOT TAVRELON_CLOUD_URL_OVERRIDE)
  message(FATAL_ERROR "TAVRELON_UPDATE_PUBKEY is not set: a release build needs the update key")
endif()
target_compile_definitions(tv_updater PRIVATE TAVRELON_UPDATE_PUBKEY="${TAVRELON_UPDATE_PUBKEY}")
if(TAVRELON_CLOUD_URL_OVERRIDE)
  target_compile_definitions(tv_updater PRIVATE TAVRELON_UPDATE_KEY_OVERRIDE=1)
endif()
