# Writes OUTPUT, a source file that defines headless::kBuildCommit as the
# commit SOURCE_DIR stands at ("unknown" without git), and rewrites it only
# when that changed, so that an unchanged tree relinks nothing.
set(commit "unknown")
find_program(GIT git)
if(GIT)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --short=12 HEAD
                  OUTPUT_VARIABLE id OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed AND id)
    set(commit "${id}")
    execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} status --porcelain --untracked-files=no
                    OUTPUT_VARIABLE changes OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(changes)
      set(commit "${commit}-modified")
    endif()
  endif()
endif()
set(content "// Written by BuildCommit.cmake at every build.\n#include \"apps/headless/report/BuildCommit.h\"\n\nnamespace headless {\nconst char* const kBuildCommit = \"${commit}\";\n} // namespace headless\n")
set(old "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL content)
  file(WRITE ${OUTPUT} "${content}")
endif()
