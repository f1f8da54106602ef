# kalvane_publish_headers(TARGET FOLDER_OR_HEADER)
#
# Gives the targets that link TARGET the headers of one source folder (or one
# header), and nothing else of the source tree. They are included as
# "FOLDER/name.h", as everywhere in the project: the build tree holds
# include/TARGET/FOLDER, a link to the source folder, and that include root is
# what TARGET publishes. So a file can include only the headers of the
# targets it links, and a layer that includes one it may not use fails to
# compile. A link, not a copy: an edited header counts at once.
function(kalvane_publish_headers target path)
  set(include_root ${CMAKE_BINARY_DIR}/include/${target})
  get_filename_component(link_folder ${include_root}/${path} DIRECTORY)
  file(MAKE_DIRECTORY ${link_folder})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${path} ${include_root}/${path} SYMBOLIC)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${include_root})
  else()
    target_include_directories(${target} PUBLIC ${include_root})
  endif()
endfunction()
