# Checks which layer may include which: run as
#   cmake -DSOURCE_DIR=<tree> -P cmake/LayerRules.cmake
# Fails, listing every offending include line, when
#   - an include in quotes does not name a project header by its path from the
#     repository root ("drop/FlightPhysics.h", not "FlightPhysics.h");
#   - a file under sdk/velmora/ (the host and its interface) includes a
#     header from outside sdk/velmora/;
#   - a file under parallel/ (the worker pool and the instruction-set choice)
#     includes a project header from outside parallel/;
#   - a file under io/ (the parsers) includes a header from dataset/,
#     plugin/, origin/, drop/, sim/, apps/ or sdk/, or an OpenSceneGraph
#     header other than its value types (vectors, matrices, quaternions,
#     bounds);
#   - a file under drop/ or origin/ (the flight and the estimate on plain
#     values) includes a header from dataset/, plugin/, sim/, apps/ or sdk/;
#     a file under drop/ includes a header from origin/;
#   - a file under apps/headless/ (the headless host) includes a header from
#     dataset/ or plugin/ other than the plug-in's read-only view
#     (plugin/PluginView.h), unless it is the one file that drives the
#     plug-in (kPluginDrivers: loads files, fires events, sets options);
#   - a file outside a folder includes a header private to that folder (a
#     kernel or an internal piece of a module, listed in kPrivateHeaders),
#     unless the include is one of kPrivateReaders.
# The includes listed in kKnownExceptions are let through while the code
# they sit in is moved to its layer; an exception that no longer occurs is an
# error too, so the list shrinks with the move.
cmake_minimum_required(VERSION 3.18)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "LayerRules: pass -DSOURCE_DIR=<repository root>")
endif()

# "file -> included header" of the lines still waiting for their move to
# their layer; none are left.
set(kKnownExceptions)
if(DEFINED EXCEPTIONS)
  set(kKnownExceptions ${EXCEPTIONS})
endif()

# Headers private to their folder: the kernels and the internal pieces of a
# module, included only by the files of the same folder.
set(kPrivateHeaders
  drop/FitFlightLanesKernel.h
  drop/FitFlightTrace.h
  origin/pairs/CellKernels.h
  origin/pairs/NeighbourhoodKernel.h
  origin/fit/FitSolver.h
  origin/fit/SmallMatrix.h
  origin/fit/FitStartPoints.h
  origin/fit/MixtureSolution.h)

# "file -> private header" of the files outside a folder that read its
# internals on purpose: the benchmark of descents in slots runs the pair
# search's own kernel against its one-at-a-time descent. A reader that no
# longer occurs is an error, as a stale exception is.
set(kPrivateReaders "bench/DescentSlotsKernel.h -> origin/pairs/NeighbourhoodKernel.h")
if(DEFINED PRIVATE_READERS)
  set(kPrivateReaders ${PRIVATE_READERS})
endif()

# The files of the headless host that drive the plug-in, and so may include
# its classes; every other file of the host reads it through its view.
set(kPluginDrivers apps/headless/HostSession.cpp)
set(kPluginView plugin/PluginView.h)

# The OpenSceneGraph headers a parser may use: value types, no scene.
set(kOsgValueTypes "^osg/(Vec[234][bdfisu]?[bsi]?|Matrix[df]?|Quat|Math|BoundingBox|BoundingSphere)$")

set(kFolders apps bench dataset drop io origin parallel plugin sdk sim tests tools)
set(sources)
foreach(folder IN LISTS kFolders)
  file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR}
       ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.hpp ${SOURCE_DIR}/${folder}/*.cpp)
  list(APPEND sources ${found})
endforeach()
list(FILTER sources EXCLUDE REGEX "^tests/fuzz/(corpus|regressions)/")
list(SORT sources)

# The rule that `header`, included by `file`, breaks; empty when none.
function(broken_rule file header quoted out)
  set(rule "")
  if(quoted AND NOT EXISTS ${SOURCE_DIR}/${header})
    set(rule "does not name its folder (no ${header} under the repository root)")
  elseif(file MATCHES "^sdk/velmora/")
    if(quoted AND NOT header MATCHES "^sdk/velmora/")
      set(rule "the host includes a header of the plug-in")
    endif()
  elseif(file MATCHES "^parallel/")
    if(quoted AND NOT header MATCHES "^parallel/")
      set(rule "the worker pool includes a header above it")
    endif()
  elseif(file MATCHES "^io/")
    if(header MATCHES "^(dataset|plugin|origin|drop|sim|apps|sdk)/")
      set(rule "a parser includes a header above it")
    elseif(NOT quoted AND header MATCHES "^osg" AND NOT header MATCHES "${kOsgValueTypes}")
      set(rule "a parser includes a scene header")
    endif()
  elseif(file MATCHES "^(drop|origin)/")
    if(header MATCHES "^(dataset|plugin|sim|apps|sdk)/")
      set(rule "the core includes a header above it")
    elseif(file MATCHES "^drop/" AND header MATCHES "^origin/")
      set(rule "a flight includes a header of the estimate or the fit")
    endif()
  elseif(file MATCHES "^apps/headless/")
    if(header MATCHES "^(dataset|plugin)/" AND NOT header STREQUAL kPluginView AND NOT file IN_LIST kPluginDrivers)
      set(rule "the headless host reads the plug-in only through ${kPluginView}")
    endif()
  endif()
  if(rule STREQUAL "" AND quoted AND header IN_LIST kPrivateHeaders)
    get_filename_component(headerFolder ${header} DIRECTORY)
    get_filename_component(fileFolder ${file} DIRECTORY)
    if(NOT fileFolder STREQUAL headerFolder)
      set(rule "the header is private to ${headerFolder}/")
    endif()
  endif()
  set(${out} "${rule}" PARENT_SCOPE)
endfunction()

set(violations)
set(unexpected 0)
foreach(file IN LISTS sources)
  file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "#[ \t]*include[ \t]*([\"<])([^\">]+)[\">]")
      continue()
    endif()
    set(header "${CMAKE_MATCH_2}")
    set(quoted OFF)
    if(CMAKE_MATCH_1 STREQUAL "\"")
      set(quoted ON)
    endif()
    broken_rule("${file}" "${header}" ${quoted} rule)
    if(rule STREQUAL "")
      continue()
    endif()
    set(key "${file} -> ${header}")
    list(APPEND violations "${key}")
    list(FIND kKnownExceptions "${key}" known)
    list(FIND kPrivateReaders "${key}" reader)
    if(known EQUAL -1 AND reader EQUAL -1)
      message(SEND_ERROR "${file}: #include ${header}: ${rule}")
      math(EXPR unexpected "${unexpected} + 1")
    endif()
  endforeach()
endforeach()

set(stale 0)
foreach(exception IN LISTS kKnownExceptions kPrivateReaders)
  list(FIND violations "${exception}" found)
  if(found EQUAL -1)
    message(SEND_ERROR "known exception no longer occurs, remove it from the list: ${exception}")
    math(EXPR stale "${stale} + 1")
  endif()
endforeach()

list(LENGTH kKnownExceptions known)
if(unexpected GREATER 0 OR stale GREATER 0)
  message(FATAL_ERROR "LayerRules: ${unexpected} include(s) break a layer rule, ${stale} stale exception(s)")
endif()
message(STATUS "LayerRules: every include keeps to its layer (${known} known exception(s) left)")
