-- The outfit window's requests: asking for it, changing the outfit, mounting.
local Outfit = '{type = 300, head = 1, body = 2, legs = 3, feet = 4, addons = 3, mount = 400}'

return {
    client = {
        { name = 'RequestOutfit', protocol = 1098, call = 'g_game.requestOutfit()', sent = { 'D2' } },
        { name = 'ChangeOutfitLookTypeByte', protocol = 1098, call = 'g_game.changeOutfit(' .. Outfit .. ')',
          sent = { 'D3 2C 01 02 03 04' } },
        { name = 'ChangeOutfitAt1280', protocol = 1280, features = { 42, 44, 12 },
          call = 'g_game.changeOutfit(' .. Outfit .. ')', sent = { 'D3 2C01 01 02 03 04 03 9001' } },
        { name = 'ChangeOutfitAt1334', protocol = 1334, features = { 42, 44, 12 },
          call = 'g_game.changeOutfit(' .. Outfit .. ')',
          sent = { 'D3 00 2C01 01 02 03 04 03 9001 00000000 01 00' } },
        { name = 'ChangeOutfitAt1334Unmounted', protocol = 1334, features = { 42, 44, 12 },
          call = 'g_game.changeOutfit({type = 300})', sent = { 'D3 00 2C01 00 00 00 00 00 0000 00000000 00 00' } },
        { name = 'ChangeOutfitFamiliarAndWings', protocol = 1334, features = { 42, 123, 118 },
          call = "g_game.changeOutfit({type = 300, familiar = 5, wings = 6, auras = 7, effects = 8, shaders = 'S'})",
          sent = { 'D3 00 2C01 00 00 00 00 00 0500 00 0600 0700 0800 0100 53' } },
        { name = 'MountWithFeature12', protocol = 1098, features = { 12 }, call = 'g_game.mount(true)',
          sent = { 'D4 01' } },
        { name = 'MountWithout12SendsNothing', protocol = 1098, call = 'g_game.mount(true)', sent = {},
          logs = { 'ProtocolGame::sendMountStatus does not support the current protocol.' } },
    },
}
