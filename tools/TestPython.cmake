# The Python that runs the process tests and draws the plot in one of them: the
# first of Debian's /usr/bin/python3 and each python3 on the PATH that has
# matplotlib (a pyenv or virtualenv python3 first on the PATH often lacks it), else
# the first python3 there is, with the plot check skipped. -DPC_PYTHON=PATH chooses
# one. Sets PC_PYTHON (empty when there is no python3) and says which it is.
function(pc_find_test_python)
  if(PC_PYTHON)
    message(STATUS "Python for the process tests: ${PC_PYTHON} (PC_PYTHON)")
    return()
  endif()
  set(candidates)
  if(EXISTS /usr/bin/python3)
    list(APPEND candidates /usr/bin/python3)
  endif()
  string(REPLACE ":" ";" path_dirs "$ENV{PATH}")
  foreach(dir IN LISTS path_dirs)
    if(dir AND EXISTS "${dir}/python3" AND NOT IS_DIRECTORY "${dir}/python3")
      list(APPEND candidates "${dir}/python3")
    endif()
  endforeach()
  set(chosen "")
  foreach(python IN LISTS candidates)
    execute_process(COMMAND ${python} -c "import matplotlib" RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET
                    TIMEOUT 60)
    if(status EQUAL 0)
      set(chosen ${python})
      message(STATUS "Python for the process tests and the plot: ${python} (has matplotlib)")
      break()
    endif()
  endforeach()
  if(NOT chosen AND candidates)
    list(GET candidates 0 chosen)
    message(STATUS "Python for the process tests: ${chosen}; no python3 here has matplotlib, "
                   "so the plot check is skipped (install python3-matplotlib)")
  endif()
  set(PC_PYTHON "${chosen}" PARENT_SCOPE)
endfunction()
