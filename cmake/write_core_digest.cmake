# Writes the source file that defines ALLOWED_CORE_DIGEST: the given digest, or the digest of
# the given file (the demo core built in this tree).
#   cmake -DDIGEST=<hex>|-DDIGEST_OF=<file> -DOUTPUT=<file.cpp> -P write_core_digest.cmake
if(DIGEST_OF)
  file(SHA256 "${DIGEST_OF}" DIGEST)
endif()
set(content "#include \"service/hub/core_digest.h\"\n\nnamespace quorvane {\n\nconst std::string_view ALLOWED_CORE_DIGEST = \"${DIGEST}\";\n\n}  // namespace quorvane\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUTPUT}" "${content}")
endif()
