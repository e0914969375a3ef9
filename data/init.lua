-- Start-up script of the sample work directory (the client also finds its work directory by this file).
print(string.format("morlixa: init.lua running on %s", _VERSION))
