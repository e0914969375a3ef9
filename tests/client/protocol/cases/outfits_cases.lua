-- The outfit window: the server's window and the requests (asking for it, changing the outfit, mounting).
-- The current outfit on the wire is look type 1 with colours 1 2 3 4.
local Outfit = '{type = 300, head = 1, body = 2, legs = 3, feet = 4, addons = 3, mount = 400}'

local function nameless(lookType) return { lookType, '', 0, 0 } end

return {
    server = {
        { name = 'RangeWithout49', protocol = 1098, bytes = 'C8 01 01020304  80 82',
          events = { { 'onOpenOutfitWindow', AnyObject, { nameless(128), nameless(129), nameless(130) }, nil, {}, {},
                       {}, {}, {}, {} } } },
        { name = 'EmptyRange', protocol = 1098, bytes = 'C8 01 01020304  05 04', left = '9A',
          events = { { 'onOpenOutfitWindow', AnyObject, {}, nil, {}, {}, {}, {}, {}, {} } } },
        { name = 'WideRange', protocol = 1098, features = { 42 }, bytes = 'C8 0100 01020304  8000 8000',
          events = { { 'onOpenOutfitWindow', AnyObject, { nameless(128) }, nil, {}, {}, {}, {}, {}, {} } } },
        { name = 'ListWith49AndMounts', protocol = 1098, features = { 49, 12 },
          bytes = 'C8 01 01020304 0700  01 8000 0100 41 03  01 0700 0100 4D',
          events = { { 'onOpenOutfitWindow', AnyObject, { { 128, 'A', 3, 0 } }, AnyObject, { { 7, 'M', 0 } },
                       {}, {}, {}, {}, {} } } },
        { name = 'ListFrom1281WithModes', protocol = 1281, features = { 49, 12 },
          bytes = 'C8 01 01020304 0000 00000000 0000  0200 8000 0100 41 03 01 FFFFFFFF  8100 0000 00 02'
                  .. '  0100 0700 0100 4D 00  000000',
          events = { { 'onOpenOutfitWindow', AnyObject, { { 128, 'A', 3, 1 }, { 129, '', 0, 2 } }, AnyObject,
                       { { 7, 'M', 0 } }, {}, {}, {}, {}, {} } } },
        { name = 'FamiliarsAndFurtherLists', protocol = 1098, features = { 123, 118 },
          bytes = 'C8 01 01020304 0000 00000000 0000 80 80  0100 0500 0100 46 01 00000000  01 0600 0100 57  00 00 00',
          events = { { 'onOpenOutfitWindow', AnyObject, { nameless(128) }, nil, {}, { { 5, 'F' } }, { { 6, 'W' } },
                       {}, {}, {} } } },
    },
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
