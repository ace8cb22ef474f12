# The release archives, made by CPack from the three release builds in
# QUARVELMONDE_PACKAGE_FROM (its linux/, win32/ and win64/ folders, each
# holding shipped/ and debug/ from the release presets): the stripped
# modules, the user's guide and SHA256SUMS, as quarvelmonde-VERSION.zip and
# .tar.gz. Entries come in name order with fixed permissions, owned by root,
# and carry SOURCE_DATE_EPOCH as their time; the same files give the same
# bytes. The debug files go beside the archives, with sums of their own.
set(release_name ${PROJECT_NAME}-${PROJECT_VERSION})
set(release_modules quarvelmonde.mex quarvelmonde.mexw32 quarvelmonde.mexw64)
set(staged ${CMAKE_BINARY_DIR}/staged)
set(dist ${CMAKE_BINARY_DIR}/dist)
file(REMOVE_RECURSE ${staged} ${dist})
file(MAKE_DIRECTORY ${staged} ${dist}/${release_name}-debug)

set(shipped "")
set(module_builds release-linux release-win32 release-win64)
foreach(module build IN ZIP_LISTS release_modules module_builds)
  set(file ${QUARVELMONDE_PACKAGE_FROM}/${build}/shipped/${module})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "the release build of ${module} is missing: ${file}")
  endif()
  list(APPEND shipped ${file})
  configure_file(${QUARVELMONDE_PACKAGE_FROM}/${build}/debug/${module}.debug ${dist}/${release_name}-debug/ COPYONLY)
endforeach()
# The guide's @VERSION@.
set(VERSION ${PROJECT_VERSION})
configure_file(${PROJECT_SOURCE_DIR}/module/README.txt ${staged}/README.txt @ONLY)

# The sums of what the archive holds, and of the debug files.
function(write_sums folder output)
  set(text "")
  foreach(file IN LISTS ARGN)
    file(SHA256 ${file} sum)
    get_filename_component(name ${file} NAME)
    string(APPEND text "${sum}  ${name}\n")
  endforeach()
  file(WRITE ${output} "${text}")
endfunction()
write_sums(${staged} ${staged}/SHA256SUMS ${shipped} ${staged}/README.txt)
file(GLOB debug_files ${dist}/${release_name}-debug/*.debug)
list(SORT debug_files)
write_sums(${dist}/${release_name}-debug ${dist}/${release_name}-debug/SHA256SUMS ${debug_files})

# One component per file, named after it: CPack packs the components in name
# order, while the files of one folder would come in the file system's order.
foreach(file IN LISTS shipped ITEMS ${staged}/README.txt ${staged}/SHA256SUMS)
  get_filename_component(name ${file} NAME)
  install(FILES ${file} DESTINATION . COMPONENT ${name}
          PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()

set(CPACK_GENERATOR "ZIP;TGZ")
set(CPACK_PACKAGE_FILE_NAME ${release_name})
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_PACKAGE_DIRECTORY ${dist})
# NAME.sha256 beside each archive, which the release test checks.
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_OUTPUT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackConfig.cmake)
include(CPack)

# The release test, as a user would use the archive (tools/test_release.sh):
# run by the release-package workflow after packing, and by ctest here.
enable_testing()
add_test(NAME release
  COMMAND bash ${PROJECT_SOURCE_DIR}/tools/test_release.sh ${dist}/${release_name}.zip ${QUARVELMONDE_PACKAGE_FROM})
set_tests_properties(release PROPERTIES TIMEOUT 900)
