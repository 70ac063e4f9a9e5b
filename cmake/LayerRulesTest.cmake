# Runs cmake/LayerRules.cmake on small trees, one per rule, and fails unless
# each broken tree is rejected and the clean tree accepted:
#   cmake -DSOURCE_DIR=<repository root> -DWORK_DIR=<scratch folder> -P cmake/LayerRulesTest.cmake
cmake_minimum_required(VERSION 3.18)

set(checker ${SOURCE_DIR}/cmake/LayerRules.cmake)

# Writes the files of a tree: pairs of "path" "content".
function(write_tree root)
  file(REMOVE_RECURSE ${root})
  set(args ${ARGN})
  list(LENGTH args count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET args ${i} path)
    list(GET args ${j} content)
    file(WRITE ${root}/${path} "${content}\n")
  endforeach()
endfunction()

# The headers every case may include.
set(kBase
  "sdk/velmora/VelmoraInterface.h" "#pragma once"
  "parallel/WorkerPool.h" "#pragma once"
  "drop/FlightPhysics.h" "#pragma once"
  "dataset/Gorix.h" "#pragma once"
  "plugin/GorixPlugin.h" "#pragma once"
  "plugin/PluginView.h" "#pragma once"
  "origin/pairs/ClosestApproach.h" "#pragma once"
  "origin/fit/FitSolver.h" "#pragma once"
  "drop/FitFlightTrace.h" "#pragma once"
  "io/StainFile.h" "#pragma once\n#include <osg/Vec3f>\n#include <vector>")

# name | expect (accept/reject) | file | content
set(kCases
  "clean" accept "dataset/Drop.cpp" "#include \"dataset/Gorix.h\"\n#include \"drop/FlightPhysics.h\"\n#include <osg/Geode>"
  "bare name" reject "dataset/Drop.cpp" "#include \"Gorix.h\""
  "host reads plug-in" reject "sdk/velmora/Loader.cpp" "#include \"plugin/GorixPlugin.h\""
  "parser reads dataset" reject "io/NfiReader.cpp" "#include \"dataset/Gorix.h\""
  "parser reads origin" reject "io/NfiReader.cpp" "#include \"origin/pairs/ClosestApproach.h\""
  "parser reads flight" reject "io/NfiReader.cpp" "#include \"drop/FlightPhysics.h\""
  "parser reads host" reject "io/NfiReader.cpp" "#include \"sdk/velmora/VelmoraInterface.h\""
  "parser builds scene" reject "io/NfiReader.cpp" "#include <osg/Geode>"
  "parser uses vectors" accept "io/NfiReader.cpp" "#include \"io/StainFile.h\"\n#include <osg/Vec3f>\n#include <osg/Matrixd>"
  "flight reads plug-in" reject "drop/Flight.cpp" "#include \"plugin/GorixPlugin.h\""
  "estimate reads dataset" reject "origin/estimate/OriginEstimate.cpp" "#include \"dataset/Gorix.h\""
  "flight reads estimate" reject "drop/Flight.cpp" "#include \"origin/pairs/ClosestApproach.h\""
  "flight uses lanes" accept "drop/FitFlightLanes.cpp" "#include \"parallel/WorkerPool.h\"\n#include \"drop/FlightPhysics.h\""
  "pool reads flight" reject "parallel/WorkerPool.cpp" "#include \"drop/FlightPhysics.h\""
  "fit reads its solver" accept "origin/fit/FitRuns.cpp" "#include \"origin/fit/FitSolver.h\""
  "dataset reads the fit's solver" reject "dataset/GorixFit.cpp" "#include \"origin/fit/FitSolver.h\""
  "flight reads its trace" accept "drop/FitFlightLanes.cpp" "#include \"drop/FitFlightTrace.h\""
  "fit reads the flight's trace" reject "origin/fit/FitDropTerms.cpp" "#include \"drop/FitFlightTrace.h\""
  "test reads a kernel" reject "tests/drop/FitFlightLanesTest.cpp" "#include \"drop/FitFlightTrace.h\""
  "host reads the plug-in's view" accept "apps/headless/report/CaseReport.cpp" "#include \"plugin/PluginView.h\""
  "host reads a dataset" reject "apps/headless/StateReport.cpp" "#include \"dataset/Gorix.h\""
  "host export reads the plug-in" reject "apps/headless/export/SceneRecords.cpp" "#include \"plugin/GorixPlugin.h\""
  "session drives the plug-in" accept "apps/headless/HostSession.cpp"
    "#include \"plugin/GorixPlugin.h\"\n#include \"dataset/Gorix.h\""
  "pool uses the system" accept "parallel/WorkerPool.cpp" "#include \"parallel/WorkerPool.h\"\n#include <thread>")

set(failures 0)
list(LENGTH kCases count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 4)
  math(EXPR i1 "${i} + 1")
  math(EXPR i2 "${i} + 2")
  math(EXPR i3 "${i} + 3")
  list(GET kCases ${i} name)
  list(GET kCases ${i1} expect)
  list(GET kCases ${i2} path)
  list(GET kCases ${i3} content)
  set(root ${WORK_DIR}/case${i})
  write_tree(${root} ${kBase} "${path}" "${content}")
  # No known exceptions: the case's own tree decides.
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${root} -DEXCEPTIONS= -DPRIVATE_READERS= -P ${checker}
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
  if(expect STREQUAL "accept" AND NOT result EQUAL 0)
    message(SEND_ERROR "${name}: a tree that keeps the rules was rejected")
    math(EXPR failures "${failures} + 1")
  elseif(expect STREQUAL "reject" AND result EQUAL 0)
    message(SEND_ERROR "${name}: a tree that breaks a rule was accepted")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

# Runs the checker on `root` with the given known exceptions and private
# readers; counts a failure unless its verdict is `expect`.
function(expect_verdict name expect root exceptions readers)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${root} "-DEXCEPTIONS=${exceptions}"
                          "-DPRIVATE_READERS=${readers}" -P ${checker}
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
  if((expect STREQUAL "accept" AND NOT result EQUAL 0) OR (expect STREQUAL "reject" AND result EQUAL 0))
    message(SEND_ERROR "${name}: not ${expect}ed")
    math(EXPR count "${failures} + 1")
    set(failures ${count} PARENT_SCOPE)
  endif()
endfunction()

# An exception that no longer occurs fails the check too; so does a listed
# reader of a private header that no longer reads it. A listed reader is let
# through.
write_tree(${WORK_DIR}/stale ${kBase})
expect_verdict("stale exception" reject ${WORK_DIR}/stale "io/NfiReader.cpp -> dataset/Gorix.h" "")
expect_verdict("stale private reader" reject ${WORK_DIR}/stale "" "bench/Kernel.h -> origin/fit/FitSolver.h")
write_tree(${WORK_DIR}/reader ${kBase} "bench/Kernel.h" "#include \"origin/fit/FitSolver.h\"")
expect_verdict("listed private reader" accept ${WORK_DIR}/reader "" "bench/Kernel.h -> origin/fit/FitSolver.h")
expect_verdict("unlisted private reader" reject ${WORK_DIR}/reader "" "")

file(REMOVE_RECURSE ${WORK_DIR})
if(failures GREATER 0)
  message(FATAL_ERROR "LayerRulesTest: ${failures} case(s) failed")
endif()
