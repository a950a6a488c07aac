# The game's art, sounds and fonts, built from assets/art and assets/sounds into the resource root.
# Every output is a custom command with its sources as dependencies, so a rebuild without changes
# does nothing.

find_program(VANTORELLE_RSVG rsvg-convert)
find_program(VANTORELLE_LAME lame)
if(NOT VANTORELLE_RSVG OR NOT VANTORELLE_LAME)
  message(FATAL_ERROR "The asset pipeline needs rsvg-convert and lame: run scripts/install-deps.sh")
endif()

# Fonts: the game's text font comes from Debian's Roboto packages; the art's lettering needs the others
# installed so that rsvg-convert draws them instead of a fallback face.
set(VANTORELLE_FONT_DIRS /usr/share/fonts/truetype/roboto/unhinted /usr/share/fonts/truetype/roboto/unhinted/RobotoTTF
    /usr/share/fonts/truetype/roboto/hinted /usr/share/fonts/opentype/bebas-neue /usr/share/fonts/opentype/lobster)
find_file(VANTORELLE_FONT_CONDENSED_BOLD RobotoCondensed-Bold.ttf PATHS ${VANTORELLE_FONT_DIRS} NO_DEFAULT_PATH)
find_file(VANTORELLE_FONT_BLACK Roboto-Black.ttf PATHS ${VANTORELLE_FONT_DIRS} NO_DEFAULT_PATH)
find_file(VANTORELLE_FONT_TITLE BebasNeue-Bold.otf PATHS ${VANTORELLE_FONT_DIRS} NO_DEFAULT_PATH)
find_file(VANTORELLE_FONT_SCRIPT lobster.otf PATHS ${VANTORELLE_FONT_DIRS} NO_DEFAULT_PATH)
foreach(font VANTORELLE_FONT_CONDENSED_BOLD VANTORELLE_FONT_BLACK VANTORELLE_FONT_TITLE VANTORELLE_FONT_SCRIPT)
  if(NOT ${font})
    message(FATAL_ERROR "${font}: font not installed (fonts-roboto-unhinted, fonts-bebas-neue, fonts-lobster): "
                        "run scripts/install-deps.sh")
  endif()
endforeach()

find_path(VANTORELLE_STB_DIR stb_image.h PATH_SUFFIXES stb)
if(NOT VANTORELLE_STB_DIR)
  message(FATAL_ERROR "stb headers not found (libstb-dev): run scripts/install-deps.sh")
endif()

# --- tools -------------------------------------------------------------------
set(ASSET_TOOL_DIR ${CMAKE_SOURCE_DIR}/tools/assets)
add_library(asset_support STATIC ${ASSET_TOOL_DIR}/Image.cpp ${ASSET_TOOL_DIR}/StbImplementation.cpp
                                 ${ASSET_TOOL_DIR}/Packer.cpp)
target_include_directories(asset_support PUBLIC ${ASSET_TOOL_DIR})
target_include_directories(asset_support SYSTEM PUBLIC ${VANTORELLE_STB_DIR})
target_link_libraries(asset_support PUBLIC engine_base)
# stb is third-party code: its warnings are not ours to fix.
set_source_files_properties(${ASSET_TOOL_DIR}/StbImplementation.cpp PROPERTIES COMPILE_OPTIONS "-w")

add_executable(vantorelle-assets ${ASSET_TOOL_DIR}/AssetTool.cpp ${ASSET_TOOL_DIR}/Manifest.cpp
                                 ${ASSET_TOOL_DIR}/SvgVariants.cpp ${ASSET_TOOL_DIR}/Render.cpp
                                 ${ASSET_TOOL_DIR}/Synth.cpp ${ASSET_TOOL_DIR}/SoundRecipe.cpp)
target_link_libraries(vantorelle-assets PRIVATE asset_support Threads::Threads)

add_executable(vantorelle-contact-sheets ${ASSET_TOOL_DIR}/ContactSheets.cpp)
target_link_libraries(vantorelle-contact-sheets PRIVATE asset_support)
target_compile_definitions(vantorelle-contact-sheets PRIVATE
  VANTORELLE_RESOURCES_DIR="${VANTORELLE_RESOURCES_DIR}"
  VANTORELLE_LABEL_FONT="${VANTORELLE_FONT_CONDENSED_BOLD}")

# --- outputs -----------------------------------------------------------------
set(ASSET_TEXTURES ${VANTORELLE_RESOURCES_DIR}/Graphics/data/textures)
set(ASSET_CACHE ${CMAKE_BINARY_DIR}/asset-cache)
set(ASSET_BUCKETS sd hd hdr)
file(GLOB_RECURSE ASSET_ART_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/art/*.svg
     ${CMAKE_SOURCE_DIR}/assets/art/*.txt ${CMAKE_SOURCE_DIR}/assets/art/*.map)
file(GLOB ASSET_MACHINE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/data/*SlotItems.plist)
set(ASSET_OUTPUTS)

# Sheets: every assets/art/sheets/<Name>/sheet.txt makes <Name>.png and <Name>.plist in each bucket.
file(GLOB ASSET_SHEET_MANIFESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/art/sheets/*/sheet.txt)
foreach(manifest ${ASSET_SHEET_MANIFESTS})
  get_filename_component(sheet_dir ${manifest} DIRECTORY)
  get_filename_component(sheet ${sheet_dir} NAME)
  set(sheet_outputs)
  foreach(bucket ${ASSET_BUCKETS})
    list(APPEND sheet_outputs ${ASSET_TEXTURES}/${bucket}/${sheet}.png ${ASSET_TEXTURES}/${bucket}/${sheet}.plist)
  endforeach()
  add_custom_command(OUTPUT ${sheet_outputs}
    COMMAND vantorelle-assets sheet ${manifest} ${sheet} ${ASSET_TEXTURES} ${ASSET_CACHE}
    DEPENDS vantorelle-assets ${ASSET_ART_SOURCES} ${ASSET_MACHINE_FILES}
    COMMENT "Sheet ${sheet}" VERBATIM)
  list(APPEND ASSET_OUTPUTS ${sheet_outputs})
endforeach()

# Pictures: lines "picture FILE SOURCE.svg" of assets/art/pictures/pictures.txt.
set(ASSET_PICTURE_LIST ${CMAKE_SOURCE_DIR}/assets/art/pictures/pictures.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ASSET_PICTURE_LIST})
file(STRINGS ${ASSET_PICTURE_LIST} picture_lines REGEX "^picture[ \t]")
foreach(line ${picture_lines})
  string(REGEX REPLACE "[ \t]+" ";" words "${line}")
  list(GET words 1 picture)
  list(GET words 2 source)
  set(source ${CMAKE_SOURCE_DIR}/assets/art/pictures/${source})
  set(picture_outputs)
  foreach(bucket ${ASSET_BUCKETS})
    list(APPEND picture_outputs ${ASSET_TEXTURES}/${bucket}/${picture})
  endforeach()
  add_custom_command(OUTPUT ${picture_outputs}
    COMMAND vantorelle-assets picture ${source} ${picture} ${ASSET_TEXTURES} ${ASSET_CACHE}
    DEPENDS vantorelle-assets ${source}
    COMMENT "Picture ${picture}" VERBATIM)
  list(APPEND ASSET_OUTPUTS ${picture_outputs})
endforeach()

# Sounds: every recipe assets/sounds/<name>.sfx becomes Graphics/Sounds/<name>.mp3, found through the
# "Graphics" search path as "Sounds/<name>.mp3"; a loop becomes <name>.wav, since an MP3 starts and
# ends with the encoder's padding, a gap at every turn where the decoder does not cut it away.
set(ASSET_SOUNDS_DIR ${VANTORELLE_RESOURCES_DIR}/Graphics/Sounds)
file(GLOB ASSET_RECIPES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/sounds/*.sfx)
foreach(recipe ${ASSET_RECIPES})
  get_filename_component(sound ${recipe} NAME_WE)
  file(STRINGS ${recipe} loop_lines REGEX "^[ \t]*loop[ \t]*$")
  if(loop_lines)
    set(sound_file ${sound}.wav)
  else()
    set(sound_file ${sound}.mp3)
  endif()
  add_custom_command(OUTPUT ${ASSET_SOUNDS_DIR}/${sound_file}
    COMMAND vantorelle-assets sound ${recipe} ${ASSET_SOUNDS_DIR}/${sound_file} ${ASSET_CACHE}/sounds
    DEPENDS vantorelle-assets ${recipe}
    COMMENT "Sound ${sound}" VERBATIM)
  list(APPEND ASSET_OUTPUTS ${ASSET_SOUNDS_DIR}/${sound_file})
endforeach()
# The machine files name their symbols' sounds; the build stops when one has no recipe.
add_custom_command(OUTPUT ${ASSET_CACHE}/symbol-sounds.txt
  COMMAND vantorelle-assets check-sounds ${CMAKE_SOURCE_DIR}/assets/sounds ${ASSET_CACHE}/symbol-sounds.txt
          ${ASSET_MACHINE_FILES}
  DEPENDS vantorelle-assets ${ASSET_MACHINE_FILES} ${ASSET_RECIPES}
  COMMENT "Checking the machines' symbol sounds" VERBATIM)
list(APPEND ASSET_OUTPUTS ${ASSET_CACHE}/symbol-sounds.txt)

# Fonts, copied under the names the game and its layouts ask for.
set(ASSET_FONTS_DIR ${VANTORELLE_RESOURCES_DIR}/Graphics/data/fonts)
foreach(pair "AgencyFB-Bold.ttf|${VANTORELLE_FONT_CONDENSED_BOLD}" "Roboto-Black.ttf|${VANTORELLE_FONT_BLACK}")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 font_name)
  list(GET pair 1 font_source)
  add_custom_command(OUTPUT ${ASSET_FONTS_DIR}/${font_name}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${font_source} ${ASSET_FONTS_DIR}/${font_name}
    DEPENDS ${font_source} VERBATIM)
  list(APPEND ASSET_OUTPUTS ${ASSET_FONTS_DIR}/${font_name})
endforeach()

add_custom_target(game-resources ALL DEPENDS ${ASSET_OUTPUTS})
add_dependencies(assets game-resources)

# Pages of every frame of every sheet, for looking the art over: `cmake --build . --target contact-sheets`.
add_custom_target(contact-sheets
  COMMAND vantorelle-contact-sheets ${CMAKE_BINARY_DIR}/contact-sheets
  DEPENDS game-resources vantorelle-contact-sheets
  COMMENT "Contact sheets in ${CMAKE_BINARY_DIR}/contact-sheets" VERBATIM)
