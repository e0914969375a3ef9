-- Start-up script of the sample work directory (the client also finds its work directory by this file).
g_logger.info(string.format("init.lua running on %s", _VERSION))

-- Settings, logs and screenshots go to the per-user write directory (or to --user-dir=<path>).
if not g_resources.setupUserWriteDir("") then
  g_logger.warning("No user write directory: settings will not be saved")
end
g_logger.info("Write directory: " .. g_resources.getWriteDir())

-- Modules live one folder below a search path; those marked for automatic loading load now.
g_modules.discoverModules()
g_modules.autoLoadModules(1000)
