# Compresses a page for embedding and writes its version tag:
# lower-case SHA-256 of the page, one space, its size in bytes.
# In: IN, OUT_GZ, OUT_TAG, GZIP.
if(NOT EXISTS "${IN}")
  message(FATAL_ERROR "page not found: ${IN}")
endif()
file(SHA256 "${IN}" digest)
file(SIZE "${IN}" size)
execute_process(COMMAND "${GZIP}" -9 -n -c "${IN}"
  OUTPUT_FILE "${OUT_GZ}.tmp" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${IN}")
endif()
file(RENAME "${OUT_GZ}.tmp" "${OUT_GZ}")
file(WRITE "${OUT_TAG}" "${digest} ${size}\n")
