// The page shown until the full front end is built into the program: it says which device this
// is, through the same command bridge the front end uses.
const invoke = (cmd, payload = {}) =>
  window.webkit.messageHandlers.corvanto.postMessage({ cmd, payload }).then((answer) =>
    answer.ok ? answer.value : Promise.reject(answer.value),
  );

async function boot() {
  const detail = document.getElementById('boot-detail');
  try {
    const platform = await invoke('host_platform');
    const profile = await invoke('get_device_profile');
    detail.textContent = profile
      ? `This ${platform} device is set up as ${profile.role}.`
      : `This ${platform} device is not set up yet.`;
  } catch (failure) {
    detail.textContent = typeof failure === 'string' ? failure : JSON.stringify(failure);
  }
  document.documentElement.dataset.booted = '1';
}

boot();
