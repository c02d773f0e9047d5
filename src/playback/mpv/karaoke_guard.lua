-- The station's script in each mpv (its name, from this file's name, is what script-message-to names).
-- Before each load the player tells it the one file it may open, the audio track chosen and the audio
-- filters for a media of one stereo track and for any other; it refuses every other file (a playlist's
-- entries, an archive's members) and opens the media on that track and those filters before its first
-- sound, then says which kind of media it was.
local expected = nil
local track = 0
local stereo_filters = ""
local other_filters = ""
mp.register_script_message("expect", function(path, chosen, stereo, other)
    expected = path
    track = tonumber(chosen) or 0
    stereo_filters = stereo or ""
    other_filters = other or ""
end)
mp.add_hook("on_load", 10, function()
    if expected == nil or mp.get_property("stream-open-filename") ~= expected then
        mp.msg.warn("refused a file the station did not ask for")
        mp.commandv("stop")
    end
end)
mp.add_hook("on_preloaded", 10, function()
    local audio, channels = 0, 0
    for _, t in ipairs(mp.get_property_native("track-list") or {}) do
        if t.type == "audio" then
            audio = audio + 1
            channels = t["demux-channel-count"] or 0
        end
    end
    if track >= 1 and track <= audio then mp.set_property_number("aid", track) end
    local single_stereo = audio == 1 and channels == 2
    mp.set_property("af", single_stereo and stereo_filters or other_filters)
    mp.commandv("script-message", "karaoke-opened", expected or "", single_stereo and "stereo" or "other")
end)
