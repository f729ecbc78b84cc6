# Whether this build may be made as configured: a release build checks update signatures and so needs the
# update-signature public key, unless it is asked to be made without self-update. Test builds take the stand-in's
# key at run time. Also run on its own (cmake -P) by the tests.
if(LUDRIN_UPDATES_OFF)
  message(STATUS "Self-update is off in this build: the application says updates are not configured")
elseif("${LUDRIN_UPDATER_PUBKEY}" STREQUAL "" AND NOT LUDRIN_TEST_HOOKS)
  message(FATAL_ERROR
    "A release build needs the update-signature public key.\n"
    "  Configure with -DLUDRIN_UPDATER_PUBKEY=<base64 of the minisign public-key file>,\n"
    "  or build a copy that never updates itself with -DLUDRIN_UPDATES_OFF=ON.")
endif()
