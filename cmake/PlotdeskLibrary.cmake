# plotdesk_library(name DIR dir [QT] [PUBLIC libs...]): one library per source folder, made
# from every .cpp in it. A folder without sources yet gives an interface library, so the
# targets above it link unchanged while it fills.
function(plotdesk_library name)
  cmake_parse_arguments(L "QT" "DIR" "PUBLIC" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${L_DIR}/*.cpp)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${L_PUBLIC} PRIVATE plotdesk_options)
    if(L_QT)
      set_target_properties(${name} PROPERTIES AUTOMOC ON)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${L_PUBLIC})
  endif()
endfunction()
