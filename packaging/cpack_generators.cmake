# Read by cpack for each package it makes (CPACK_PROJECT_CONFIG_FILE): the RPM package holds
# the install components every Linux install has and its own (the licence where RPM systems
# keep licences, the changelog as written), not Debian's copyright file, changelog and notes
# for lintian; every other package holds a full install.
if(CPACK_GENERATOR STREQUAL "RPM")
  list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 build_dir)
  set(CPACK_INSTALL_CMAKE_PROJECTS ${build_dir} relabel Unspecified /
                                   ${build_dir} relabel rpm /)
endif()
