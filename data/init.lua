-- Start-up script of the sample work directory (the client also finds its work directory by this file).
print(string.format("morlixa: init.lua running on %s", _VERSION))

-- Modules live one folder below the work directory; the module manager finds them and loads those marked
-- for automatic loading. (g_modules reaches the scripts with the framework's script bindings.)
if g_modules then
  g_modules.discoverModules()
  g_modules.autoLoadModules(1000)
end
