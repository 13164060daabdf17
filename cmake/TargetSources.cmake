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
