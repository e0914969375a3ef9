-- The sample's look: DejaVu Sans (copied into /fonts by the build) as the widget font, and the widget styles
-- the other sample modules build their windows from.
local FontFile = '/fonts/DejaVuSans.ttf'

function init()
  -- The framework alone (tools, framework tests) runs these scripts without the client's API, and headless
  -- tests without a window.
  if not g_gameConfig or not g_ui.getRootWidget() then return end
  if g_resources.fileExists(FontFile) then
    -- /data/setup.vtml names the font for widgets and the map's texts; loading it makes it the widget font.
    g_fonts.importFontWithSize(FontFile, 14)
    g_gameConfig.loadFonts()
  else
    g_logger.warning('No ' .. FontFile .. ': build the project to copy DejaVu Sans there')
  end
  g_ui.importStyle('/sample_ui/sample_ui.vtui')
end

function terminate()
end
