# Fails unless the run_dir target is built from every program's sources and the data
# generator's, and from no test's or benchmark's.
execute_process(COMMAND ${NINJA} -C ${BUILD} -t inputs run_dir
  OUTPUT_VARIABLE inputs ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "no run_dir target: ${errors}")
endif()
foreach(source hub/main.cpp console/apps/dual_axis_main.cpp console/apps/single_axis_main.cpp
               frametools/main_ascii.cpp
               frametools/main_rtu.cpp tools/drive-sim/main.cpp data/tablegen.cpp)
  string(FIND "${inputs}" "${SOURCE}/${source}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "run_dir is not built from ${source}")
  endif()
endforeach()
foreach(folder tests bench)
  string(FIND "${inputs}" "${SOURCE}/${folder}/" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "run_dir is built from ${folder}/ too")
  endif()
endforeach()
