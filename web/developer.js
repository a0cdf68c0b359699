// One develop worker and its requests. Each request gets an id; develop and
// export requests also get a generation, and a newer one stops the older:
// through a counter in shared memory, whose change makes the running
// development's progress return false. A page served without cross-origin
// isolation has no shared memory: there a newer development waits for the
// running one and replaces any that waited before it, and cancel() replaces
// the worker.

export class Developer {
  constructor(url = new URL('./worker.js', import.meta.url)) {
    this.url = url;
    this.shared = typeof SharedArrayBuffer === 'function' && globalThis.crossOriginIsolated;
    this.generation = this.shared ? new Int32Array(new SharedArrayBuffer(4)) : null;
    this.gen = 0;
    this.nextId = 0;
    this.pending = new Map();
    this.frameMessage = null;
    this.running = null;
    this.waiting = null;
    this.start();
  }

  start() {
    this.worker = new Worker(this.url, { type: 'module' });
    this.worker.onmessage = ({ data }) => {
      const entry = this.pending.get(data.id);
      if (!entry) return;
      if (data.progress) {
        entry.onProgress?.(data.progress);
        return;
      }
      this.pending.delete(data.id);
      if (data.error !== undefined) entry.reject(new Error(data.error));
      else entry.resolve(data.result);
    };
    this.worker.onerror = (event) => {
      event.preventDefault();
      const error = new Error(event.message || 'the develop worker failed');
      for (const entry of this.pending.values()) entry.reject(error);
      this.pending.clear();
    };
    this.call({ type: 'init', generation: this.generation });
    if (this.frameMessage) this.call(this.frameMessage);
  }

  call(message, transfer = [], onProgress = null) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, onProgress });
      this.worker.postMessage({ ...message, id }, transfer);
    });
  }

  // The frame every later development uses; width (the developed pixels
  // kept of each row) and flip (how the picture is turned) are optional.
  setFrame({ data, rows, columns, sensor, width, flip }) {
    this.frameMessage = { type: 'frame', data, rows, columns, sensor, width, flip };
    return this.call(this.frameMessage);
  }

  newGeneration() {
    ++this.gen;
    if (this.shared) Atomics.store(this.generation, 0, this.gen);
    return this.gen;
  }

  // A develop or export request; resolves to {cancelled: true, done} when a
  // newer one stopped or replaced it.
  develop(type, record, scalars, onProgress = null) {
    const message = { type, gen: this.newGeneration(), record, scalars };
    if (this.shared) return this.call(message, [], onProgress);
    return new Promise((resolve, reject) => {
      this.waiting?.resolve({ cancelled: true, done: 0 });
      this.waiting = { message, onProgress, resolve, reject };
      this.next();
    });
  }

  next() {
    if (this.running || !this.waiting) return;
    const { message, onProgress, resolve, reject } = this.waiting;
    this.waiting = null;
    this.running = this.call(message, [], onProgress)
      .then(resolve, reject)
      .finally(() => {
        this.running = null;
        this.next();
      });
  }

  // Stops the running development.
  cancel() {
    this.newGeneration();
    if (this.shared) return;
    this.waiting?.resolve({ cancelled: true, done: 0 });
    this.waiting = null;
    this.worker.terminate();
    for (const entry of this.pending.values()) entry.resolve({ cancelled: true, done: 0 });
    this.pending.clear();
    this.start();
  }
}
