ardour { ["type"] = "dsp", name = "Ombrevallis test signal", license = "MIT", description = [[A fixed stereo signal for the session test: a tone and pseudo-random noise, different on each side]] }

-- Sample by sample from the plug-in instance's first call, so a bounce of a fresh instance is the
-- same every run.
function dsp_ioconfig () return { { audio_in = 2, audio_out = 2 } } end

local n = 0
local seed = 12345

function dsp_run (ins, outs, n_samples)
	local left = outs[1]:array ()
	local right = outs[2]:array ()
	for i = 1, n_samples do
		seed = (seed * 1103515245 + 12345) % 2147483648
		local noise = seed / 2147483648 - 0.5
		local t = n / 48000
		left[i] = 0.3 * math.sin (2 * math.pi * 220 * t) + 0.2 * noise
		right[i] = 0.25 * math.sin (2 * math.pi * 3100 * t) - 0.2 * noise
		n = n + 1
	end
end
