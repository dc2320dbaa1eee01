-- Driven by ardour7-lua (Ardour's session interpreter, dummy audio backend).
--   create <folder> <name>: a 48 kHz session with one stereo track that plays one second of the
--     test signal (bounced to disk) through Ombrevallis with Lookahead on and a few settings moved;
--     saved and closed.
--   reload <folder> <name>: loads the session, checks the plug-in's settings and the latency Ardour
--     was told, saves again and closes. (The interpreter never runs the run loop that it gives the
--     plug-in, so a latency change made while the session runs would reach Ardour only at the
--     next start of the plug-in's processing; the create step sets Lookahead before that start.)
-- Every failure is an error() with a sentence saying what was wrong; ardour7-lua then exits non-zero.

local mode, folder, name = arg[1], arg[2], arg[3]
assert(mode and folder and name, "usage: Session.lua create|reload <folder> <name>")

local kLength = 48000
local kExpected = {
	["Limiter Lookahead"] = 1,
	["Width"] = 40,
	["Limiter Threshold"] = -6,
	["Smoother Depth"] = 35,
}

local function check(ok, message)
	if not ok then error(message, 2) end
end

local function ombrevallis(track)
	local i = 0
	while true do
		local proc = track:nth_plugin(i)
		if proc:isnil() then return nil end
		if proc:display_name() == "Ombrevallis" then return proc end
		i = i + 1
	end
end

local function parameter(proc, label)
	local plugin = proc:to_insert():plugin(0)
	for j = 0, plugin:parameter_count() - 1 do
		if plugin:parameter_is_input(j) and plugin:parameter_label(j) == label then return j end
	end
	error("the plug-in has no parameter \"" .. label .. "\"")
end

-- Lua's references to Ardour's objects keep them alive past close_session, which then tears the
-- session down under them: drop them all and collect before closing.
local function close()
	collectgarbage()
	collectgarbage()
	close_session()
end

local function processed(session)
	-- The dummy backend runs in real time: a few cycles let the host hear of a latency change.
	check(ARDOUR.LuaAPI.wait_for_process_callback(8, 20000), "the engine stopped processing")
end

if mode == "create" then
	local s = create_session(folder, name, 48000)
	check(s, "Ardour could not create the session")
	local tracks = s:new_audio_track(2, 2, nil, 1, "Signal", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	check(tracks:size() == 1, "Ardour could not add a track")
	local track = tracks:front()

	local generator = ARDOUR.LuaAPI.new_luaproc(s, "Ombrevallis test signal")
	check(not generator:isnil(), "the test signal generator did not load")
	check(track:add_processor_by_index(generator, 0, nil, true) == 0, "the generator could not go on the track")
	local region = track:to_track():bounce_range(0, kLength, ARDOUR.InterThreadInfo(), track:main_outs(), false, "signal")
	check(not region:isnil() and region:length():samples() == kLength, "the test signal did not bounce")
	track:remove_processor(generator, nil, true)
	track:to_track():playlist():add_region(region, Temporal.timepos_t(0), 1, false, 0, 0, false)

	local plug = ARDOUR.LuaAPI.new_plugin(s, "Ombrevallis", ARDOUR.PluginType.VST3, "")
	check(not plug:isnil(), "Ardour did not find Ombrevallis among its VST3 plug-ins")
	-- Set before the plug-in joins the track, as a preset chosen in the plug-in selector is: the
	-- host reads the latency when it starts the plug-in's processing.
	for label, value in pairs(kExpected) do
		check(ARDOUR.LuaAPI.set_processor_param(plug, parameter(plug, label), value), "could not set " .. label)
	end
	check(track:add_processor_by_index(plug, 0, nil, true) == 0, "Ombrevallis could not go on the track")
	check(s:save_state("", false, false, false, false, false) == 0, "the session did not save")
	tracks, track, generator, region, plug, s = nil, nil, nil, nil, nil, nil
	close()
elseif mode == "reload" then
	local s = load_session(folder, name)
	check(s, "Ardour could not load the saved session")
	local track = s:route_by_name("Signal")
	check(not track:isnil(), "the reloaded session has no track \"Signal\"")
	local plug = ombrevallis(track)
	check(plug, "the reloaded track has no Ombrevallis")
	for label, value in pairs(kExpected) do
		local got = ARDOUR.LuaAPI.get_processor_param(plug, parameter(plug, label), true)
		check(math.abs(got - value) < 1e-4, "after the reload " .. label .. " is " .. got .. ", not " .. value)
	end
	processed(s)
	check(plug:signal_latency() == 72, "after the reload Ardour was told a latency of " .. plug:signal_latency() .. " samples, not 72")
	check(s:save_state("", false, false, false, false, false) == 0, "the reloaded session did not save")
	track, plug, s = nil, nil, nil
	close()
else
	error("unknown mode " .. mode)
end
