# bouncing_ball_sources_of(VARIABLE TARGET...): the source files of the
# targets, as absolute paths, for a target that must compile the same code
# once more with other flags (the rules under UndefinedBehaviorSanitizer, the
# fuzz targets with their instrumentation), so that no list is written twice.
function(bouncing_ball_sources_of variable)
    set(all)
    foreach(target IN LISTS ARGN)
        get_target_property(directory ${target} SOURCE_DIR)
        get_target_property(sources ${target} SOURCES)
        foreach(source IN LISTS sources)
            cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${directory})
            list(APPEND all ${source})
        endforeach()
    endforeach()
    set(${variable} ${all} PARENT_SCOPE)
endfunction()

# bouncing_ball_public_headers(TARGET SCOPE FOLDER [HEADER...]): gives TARGET,
# with SCOPE (PUBLIC or INTERFACE), an include folder of its own in the build
# tree that holds the HEADERs of FOLDER (where none are named, all of its
# top-level headers) and nothing else, linked to the sources.
# What includes TARGET's headers as "FOLDER/Name.h" through it cannot reach
# the rest of the source tree: a folder's detail/ below it, or another
# folder's private headers, stay out of reach of the compiler for code that
# is not the target's own.
function(bouncing_ball_public_headers target scope folder)
    set(root ${CMAKE_BINARY_DIR}/include/${target})
    file(REMOVE_RECURSE ${root})
    file(MAKE_DIRECTORY ${root}/${folder})
    set(headers ${ARGN})
    if(NOT headers)
        file(GLOB headers RELATIVE ${PROJECT_SOURCE_DIR}/${folder} CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/${folder}/*.h)
    endif()
    foreach(header IN LISTS headers)
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder}/${header} ${root}/${folder}/${header} SYMBOLIC)
    endforeach()
    target_include_directories(${target} ${scope} ${root})
endfunction()
