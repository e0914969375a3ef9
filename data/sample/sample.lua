-- Runs inside the module's sandbox: these functions stay out of the global table.
function init()
  print("morlixa: sample module loaded")
end

function terminate()
  print("morlixa: sample module unloaded")
end
