# Generates the packaged build files "git.branch" and "git.commit" from the checkout
# at build time, with a fallback outside git.
set(QV_GIT_DIR "${CMAKE_BINARY_DIR}/generated/git")
add_custom_target(qv_git_info
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUT_DIR=${QV_GIT_DIR}
          -P ${CMAKE_SOURCE_DIR}/cmake/write_git_info.cmake
  BYPRODUCTS ${QV_GIT_DIR}/git.branch ${QV_GIT_DIR}/git.commit
  COMMENT "Writing git.branch and git.commit")
