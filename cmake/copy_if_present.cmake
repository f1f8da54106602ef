# cmake -DFROM=<file> -DTO=<folder> -P copy_if_present.cmake
# Copies FROM into TO when FROM exists; otherwise removes TO's copy of it.
get_filename_component(_name ${FROM} NAME)
if(EXISTS ${FROM})
  file(COPY ${FROM} DESTINATION ${TO})
else()
  file(REMOVE ${TO}/${_name})
endif()
